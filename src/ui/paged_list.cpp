/*
 * Keeps three things in step: the list's current record, the scroll bar's value and the grid's
 * highlighted row. A changed value reaches onValueChanged, which lets scrollSync walk the list
 * record by record and then emits scrolled. Clicks, wheel turns and keys are all turned into
 * changes of that value, so there is one path for moving. m_scrollTag holds the value last
 * handled, and the top mark holds the record of row 0, from which fill starts writing. resetPaging
 * must run after the list is set or re-read, before fill.
 */
#include "ui/paged_list.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

#include "keydb/key_error.h"
#include "ui/paged_grid.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

// The enabled, shown tab stop before w in its window's tab order, other than
// w's paged list's own scroll bar; nullptr when there is none.
QWidget* tabStopBefore(QWidget* w, QWidget* scroller) {
    // The focus chain is a ring, so the walk ends when it comes round to w again.
    for (QWidget* p = w->previousInFocusChain(); p != nullptr && p != w;
         p = p->previousInFocusChain()) {
        if (p == scroller || p->window() != w->window()) continue;
        if ((p->focusPolicy() & Qt::TabFocus) && p->isEnabled() && p->isVisible()) return p;
    }
    return nullptr;
}

}  // namespace

PagedList::PagedList(PagedGrid* grid, QScrollBar* scroller, QObject* parent)
    : QObject(parent), m_grid(grid), m_scroller(scroller) {
    m_scroller->setOrientation(Qt::Vertical);
    m_scroller->setMinimum(0);
    m_scroller->setMaximum(0);
    m_scroller->setSingleStep(1);
    m_scroller->setFocusPolicy(Qt::StrongFocus);
    m_grid->installEventFilter(this);
    m_scroller->installEventFilter(this);
    // Wheel events over the cells arrive at the viewport, not at the grid itself, so it needs the
    // filter as well.
    m_viewport = m_grid->viewport();
    m_viewport->installEventFilter(this);
    connect(m_scroller, &QScrollBar::valueChanged, this, &PagedList::onValueChanged);
}

void PagedList::setupGrid(int rows, int cols, std::span<const int> widthsTwips) {
    m_grid->setDimensions(rows, cols);
    for (int i = 0; i < cols && i < static_cast<int>(widthsTwips.size()); ++i) {
        const int twips = widthsTwips[static_cast<std::size_t>(i)] - Twips::perPixelX();
        m_grid->setColumnWidth(i, Twips::toPixelsX(twips));
    }
    // Also guards the division by rows below.
    if (rows <= 0) return;
    const int gridHeightTwips = Twips::fromPixelsY(m_grid->height());
    // Whole-number division. At 15 twips a pixel, a grid 2190 twips high with 8 rows gives 2190 /
    // 8 = 273, less 15 = 258 twips a row.
    const int rowTwips = gridHeightTwips / rows - Twips::perPixelY();
    for (int i = 0; i < rows; ++i) m_grid->setRowHeight(i, Twips::toPixelsY(rowTwips));
}

bool PagedList::listUsable() const { return m_list != nullptr && m_list->recordCount() > 0; }

void PagedList::resetPaging() {
    // The assignments below are the program's own; they must not run the
    // scroll handling against the old tag.
    const QSignalBlocker block(m_scroller);
    int count = 0;
    m_topMark.reset();
    try {
        if (m_list != nullptr) {
            m_list->moveFirst();
            // An empty list is at its end at once and leaves the top mark unset.
            if (!m_list->eof()) m_topMark = m_list->bookmark();
            count = m_list->recordCount();
        }
    } catch (const keydb::KeyError&) {
        // The caller's command opened the list and reports its failures; here only the first
        // row's key is read, and a list whose first row cannot be read has nothing to page.
        count = 0;
    }
    m_maximum = count - 1;
    m_scroller->setValue(0);
    // The signals are blocked, so scrollSync does not record the new value. Without this line the
    // next change would be measured from the old position.
    m_scrollTag = 0;
    // An empty list has m_maximum -1 but a bar range of 0 to 0; hasRows() tells it from a list of
    // one record, whose range is the same.
    m_scroller->setRange(0, std::max(0, m_maximum));
    m_scroller->setPageStep(std::max(1, m_grid->rowCount()));
    m_scroller->setEnabled(m_maximum >= 0);

    m_grid->highlightRow(0);
    m_grid->setTag(0);
    m_grid->setEnabled(m_maximum >= 0);
}

bool PagedList::scrollSync() {
    if (!listUsable()) {
        // The value is taken over even with nothing to move through, so that a later call does not
        // replay this change.
        m_scrollTag = m_scroller->value();
        return false;
    }
    int sel = m_grid->selectedRow();
    if (sel < 0) sel = m_grid->tag();
    // Example with 8 rows: the highlight is on row 6 and the value goes from 6 to 9. The first of
    // the three steps highlights row 7, the other two each move the top mark down one record, and
    // the result is true.
    const int delta = m_scroller->value() - m_scrollTag;
    const int last = m_grid->rowCount() - 1;
    bool moved = false;

    auto moveTopMark = [&](bool forward) {
        // The mark is stepped with the list's own cursor, so the current record is saved here and
        // put back at the end.
        const Bookmark current = m_list->bookmark();
        if (m_topMark) m_list->setBookmark(*m_topMark);
        if (forward) {
            m_list->moveNext();
        } else {
            m_list->movePrevious();
        }
        if (!m_list->eof() && !m_list->bof()) m_topMark = m_list->bookmark();
        m_list->setBookmark(current);
        moved = true;
    };
    auto highlight = [&](int row) {
        m_grid->highlightRow(row);
        m_grid->setTag(row);
    };

    for (int i = 0; i < delta; ++i) {
        m_list->moveNext();
        if (m_list->eof()) {
            // Past the last record: step back onto it and drop the remaining steps.
            m_list->movePrevious();
            break;
        }
        if (sel < last) {
            highlight(++sel);
        } else {
            moveTopMark(true);
        }
    }
    for (int i = 0; i < -delta; ++i) {
        m_list->movePrevious();
        if (m_list->bof()) {
            m_list->moveFirst();
            break;
        }
        if (sel > 0) {
            highlight(--sel);
        } else {
            moveTopMark(false);
        }
    }
    m_scrollTag = m_scroller->value();
    return moved;
}

void PagedList::gridClickSync() {
    const int clicked = m_grid->currentRow();
    const int tag = m_grid->tag();
    if (clicked == tag || clicked < 0) return;
    // scrollSync counts its steps from the selected row, so the highlight must first return to the
    // old one. With value 10, tag 2 and a click on row 5, the value becomes 13 and three steps
    // lead from row 2 to row 5.
    m_grid->highlightRow(tag);
    int n = m_scroller->value() + (clicked - tag);
    // When the clamped value equals the present one, no signal follows; the highlight is already
    // back on the right row.
    n = std::clamp(n, 0, std::max(0, m_maximum));
    // Runs onValueChanged, and so scrollSync, inside the assignment.
    m_scroller->setValue(n);
}

void PagedList::blankRow(int row, const std::function<void(int row)>& hook) {
    for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->clearCell(row, c);
    if (hook) hook(row);
}

void PagedList::fill(const std::function<void(int row)>& writeRow,
                     const std::function<void(int row)>& blankRowHook) {
    const int rows = m_grid->rowCount();
    m_rowsShown = 0;
    if (!hasRows() || m_list == nullptr) {
        for (int r = 0; r < rows; ++r) blankRow(r, blankRowHook);
        m_grid->highlightRow(0);
        m_grid->clearSelection();  // row 0 is current, but there is nothing to highlight
        return;
    }
    const int rememberedRow = m_grid->currentRow();
    std::optional<Bookmark> current;
    if (m_list->position() >= 0) current = m_list->bookmark();

    if (m_topMark) m_list->setBookmark(*m_topMark);
    int r = 0;
    while (r < rows) {
        writeRow(r);
        ++r;
        m_list->moveNext();
        // With 3 records and 8 rows the loop ends at r = 3, and rows 3 to 7 are blanked below.
        if (m_list->eof()) break;
    }
    m_rowsShown = r;
    if (current) {
        m_list->setBookmark(*current);
    } else {
        m_list->moveFirst();
    }
    for (; r < rows; ++r) blankRow(r, blankRowHook);
    m_grid->highlightRow(rememberedRow < 0 ? 0 : rememberedRow);
}

void PagedList::onValueChanged(int) {
    const bool moved = scrollSync();
    emit scrolled(moved);
}

bool PagedList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == m_grid && m_scroller->isEnabled()) {
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason) {
            // Coming back from the scroll bar: on to the tab stop before the
            // grid, or Shift+Tab could never leave the scroll bar.
            if (QWidget* before = tabStopBefore(m_grid, m_scroller)) {
                before->setFocus(Qt::BacktabFocusReason);
                return false;
            }
        }
        m_scroller->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        watched == m_scroller) {
        // The scroll bar carries the list's keys: the grid shows that it has
        // the focus.
        m_grid->setListFocus(event->type() == QEvent::FocusIn);
        return false;
    }
    if (event->type() == QEvent::Wheel && watched == m_viewport) {
        if (m_scroller->isEnabled()) QCoreApplication::sendEvent(m_scroller, event);
        // Consumed even when the scroll bar is disabled, so the grid does not scroll by itself and
        // break the match between rows and top mark.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tarsel::ui
