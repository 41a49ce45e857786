/*
 * Keeps a table of fixed cells on screen and turns raw mouse events into row clicks and
 * double-clicks. Texts, pictures and tips are stored in the table items; a delegate paints the
 * pictures from a role of their own. A press records its cell, row and time; the release compares
 * cells to settle the click, and a double-click event compares row and time. setDimensions() has
 * to run before cells are filled, because the setters skip positions that have no item. The tag
 * set from outside is the row the highlight returns to when a press ends on another row.
 */
#include "ui/paged_grid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyledItemDelegate>

namespace tarsel::ui {

namespace {

// A separate role keeps the base delegate from drawing the picture itself, as it would with the
// decoration role.
constexpr int kPictureRole = Qt::UserRole + 1;
constexpr int kPictureMargin = 2;

// Paints the cell as usual, then its picture (if any) fitted into the cell.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class goes first, so that the background and selection colour lie under the
        // picture.
        QStyledItemDelegate::paint(painter, option, index);
        const QPixmap picture = index.data(kPictureRole).value<QPixmap>();
        if (picture.isNull()) return;
        const QRect area =
            option.rect.adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
        if (area.isEmpty()) return;
        QPixmap shown = picture;
        // Only a picture too large in some direction is scaled, since scaled() would also enlarge
        // a small one. In a 100 by 40 cell the area is 96 by 36, so a 192 by 36 picture is drawn
        // at 96 by 18.
        if (picture.width() > area.width() || picture.height() > area.height()) {
            shown = picture.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QRect target(QPoint(0, 0), shown.size());
        target.moveCenter(area.center());
        painter->drawPixmap(target, shown);
    }
};

}  // namespace

PagedGrid::PagedGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's own minimum would limit how small a column or row can be set.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAutoScroll(false);
    setTabKeyNavigation(false);
    setWordWrap(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The view does not take ownership of its delegate; the parent given here deletes it.
    setItemDelegate(new PictureDelegate(this));
}

void PagedGrid::setDimensions(int rows, int cols) {
    clear();
    setRowCount(rows);
    setColumnCount(cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            auto* item = new QTableWidgetItem;
            // The item is not editable, nor can it be dragged or dropped on.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setItem(r, c, item);
        }
    }
}

void PagedGrid::setCellText(int row, int col, const QString& text) {
    if (QTableWidgetItem* cell = item(row, col)) cell->setText(text);
}

void PagedGrid::setCellPicture(int row, int col, const QPixmap& picture) {
    if (QTableWidgetItem* cell = item(row, col)) {
        // A null picture is stored as an empty value, which cellPicture() reads back as a null
        // pixmap.
        cell->setData(kPictureRole, picture.isNull() ? QVariant() : QVariant(picture));
    }
}

void PagedGrid::setCellToolTip(int row, int col, const QString& tip) {
    if (QTableWidgetItem* cell = item(row, col)) cell->setToolTip(tip);
}

QString PagedGrid::cellToolTip(int row, int col) const {
    const QTableWidgetItem* cell = item(row, col);
    return cell != nullptr ? cell->toolTip() : QString();
}

void PagedGrid::clearCell(int row, int col) {
    setCellText(row, col, QString());
    setCellPicture(row, col, QPixmap());
    setCellToolTip(row, col, QString());
}

QString PagedGrid::cellText(int row, int col) const {
    const QTableWidgetItem* cell = item(row, col);
    return cell != nullptr ? cell->text() : QString();
}

QPixmap PagedGrid::cellPicture(int row, int col) const {
    const QTableWidgetItem* cell = item(row, col);
    return cell != nullptr ? cell->data(kPictureRole).value<QPixmap>() : QPixmap();
}

// A row outside the grid is ignored and leaves the highlight as it is.
void PagedGrid::highlightRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    setCurrentCell(row, 0);
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Ranges come in no promised order, so the smallest top row is taken: ranges starting at 4 and 2
// give 2. The result is -1 when there is neither a selection nor a current row.
int PagedGrid::selectedRow() const {
    int first = -1;
    const auto ranges = selectedRanges();
    for (const QTableWidgetSelectionRange& range : ranges) {
        if (first < 0 || range.topRow() < first) first = range.topRow();
    }
    return first >= 0 ? first : currentRow();
}

void PagedGrid::setListFocus(bool focus) {
    if (m_listFocus == focus) return;
    m_listFocus = focus;
    // The focus frame is painted on the viewport, so that is what must be redrawn.
    viewport()->update();
}

void PagedGrid::paintEvent(QPaintEvent* event) {
    QTableWidget::paintEvent(event);
    const int row = selectedRow();
    if ((!m_listFocus && !hasFocus()) || row < 0 || row >= rowCount() || columnCount() == 0) return;
    // A dotted frame inside the highlighted row, in the highlighted text's
    // colour, as list controls mark their focus.
    const QRect first = visualRect(model()->index(row, 0));
    const QRect last = visualRect(model()->index(row, columnCount() - 1));
    QPainter painter(viewport());
    QPen pen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine);
    painter.setPen(pen);
    // drawRect() with a one-pixel pen covers one pixel more than the width. For a row 100 pixels
    // wide, the adjusted width of 97 from x = 1 reaches x = 98, leaving one pixel free at each
    // side.
    painter.drawRect(first.united(last).adjusted(1, 1, -2, -2));
}

void PagedGrid::scrollTo(const QModelIndex&, ScrollHint) {}

void PagedGrid::mousePressEvent(QMouseEvent* event) {
    // The persistent index becomes invalid if its cell is removed before the release. The row is
    // kept separately because the release clears the index while a following double-click still
    // needs the row.
    m_pressed = indexAt(event->position().toPoint());
    m_pressRow = m_pressed.isValid() ? m_pressed.row() : -1;
    m_pressTime = event->timestamp();
    // Drops a flag left by a double-click whose release never arrived here.
    m_releaseEndsDoubleClick = false;
    QTableWidget::mousePressEvent(event);
}

void PagedGrid::mouseMoveEvent(QMouseEvent* event) {
    // No drag selection: the pressed row stays the current row.
    if (event->buttons() != Qt::NoButton) return;
    QTableWidget::mouseMoveEvent(event);
}

void PagedGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (m_releaseEndsDoubleClick) {
        m_releaseEndsDoubleClick = false;
        m_pressed = QPersistentModelIndex();
        event->accept();
        return;
    }
    const QModelIndex released = indexAt(event->position().toPoint());
    const QPersistentModelIndex pressed = m_pressed;
    // Reset before the base call, whose click signal may run other code before it returns.
    m_pressed = QPersistentModelIndex();
    QTableWidget::mouseReleaseEvent(event);  // a click when both are the same cell
    // After a press at row 3, column 0, a release at column 1 of that row emits the click for
    // column 1, while a release on row 5 puts the highlight back on the tagged row.
    if (!pressed.isValid() || released == pressed) return;
    if (released.isValid() && released.row() == pressed.row()) {
        emit cellClicked(released.row(), released.column());  // another cell of the row
    } else {
        highlightRow(m_tag);
    }
}

void PagedGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The item view would take a double-click away from the pressed cell as a
    // new press, and so its release as a click.
    event->accept();
    // Set even when the tests below fail, so the coming release is swallowed either way.
    m_releaseEndsDoubleClick = true;
    const QModelIndex at = indexAt(event->position().toPoint());
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool sameRow = at.isValid() && at.row() == m_pressRow;
    // The press is used up: another double-click needs a new press first.
    m_pressRow = -1;
    // With an interval of 400 ms, a press at 1000 and a double-click event at 1300 count, but one
    // at 1500 does not. The table widget passes this signal on as cellDoubleClicked.
    if (sameRow && event->timestamp() - m_pressTime <= interval) emit doubleClicked(at);
}

}  // namespace tarsel::ui
