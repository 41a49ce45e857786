// The grid of a paged list: a fixed number of rows of text or picture cells,
// no headers and no scroll bars of its own (its paged list's scroll bar moves
// through the records), one highlighted row selected over all columns, and an
// integer tag that holds the grid row of the current record.
//
// Cells are created by setDimensions() and belong to the grid. A picture cell
// draws its picture scaled down to fit the cell (never up), centred; an empty
// cell has the empty text and no picture.
//
// A click is a press and a release on the same row; dragging selects nothing.
// A press released on another row (or outside the grid) is no click: the
// highlight goes back to the tagged row, so it never leaves the current record.
// A double-click is one on a row only when its first press was on the same row
// of this grid; it emits cellDoubleClicked and nothing else: neither its
// second press nor its release is taken as another click.
#pragma once

#include <QPixmap>
#include <QTableWidget>

namespace tarsel::ui {

class PagedGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit PagedGrid(QWidget* parent = nullptr);

    // rows by cols empty cells.
    void setDimensions(int rows, int cols);

    void setCellText(int row, int col, const QString& text);
    void setCellPicture(int row, int col, const QPixmap& picture);
    // What the pointer resting on the cell shows; empty: nothing.
    void setCellToolTip(int row, int col, const QString& tip);
    QString cellToolTip(int row, int col) const;
    // The empty string, no picture and no tip.
    void clearCell(int row, int col);
    QString cellText(int row, int col) const;
    QPixmap cellPicture(int row, int col) const;

    // Makes row the current row and selects it from the first to the last
    // column.
    void highlightRow(int row);
    // The first selected row; the current row when nothing is selected.
    int selectedRow() const;

    // Whether the list has the keyboard focus (its scroll bar carries the
    // keys); the highlighted row then shows a focus frame.
    void setListFocus(bool focus);
    bool listFocus() const { return m_listFocus; }

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // The view never scrolls: its rows are exactly the rows it shows.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tag = 0;
    bool m_listFocus = false;
    QPersistentModelIndex m_pressed;
    // The row and event time of the last press, for the double-click.
    int m_pressRow = -1;
    quint64 m_pressTime = 0;
    bool m_releaseEndsDoubleClick = false;
};

}  // namespace tarsel::ui
