// A paged list: a PagedGrid of R rows that shows a window of consecutive
// records of a RecordList, and a vertical scroll bar whose value is the
// 0-based position of the current record in the whole list. The grid never
// holds the whole list.
//
// Invariants after setupGrid(), resetPaging() and each scrollSync(): the
// current record is the record at the scroll bar's value; it is shown in grid
// row grid->tag(); the record in row 0 is the one at the top mark; rows below
// the last record are empty. The grid and the scroll bar are enabled exactly
// when the list holds a record. maximum() is the record count - 1, so -1 for
// an empty list (the QScrollBar itself cannot go below its minimum 0).
//
// The PagedList borrows the grid, the scroll bar (both owned by their window)
// and the record list (owned by the window that set it; nullptr counts as an
// empty list). A user's change of the scroll bar runs scrollSync() and then
// emits scrolled(moved): the owner rewrites the rows when moved is true. The
// grid passes the keyboard focus on to the scroll bar when that is enabled
// (when Shift+Tab brings it back from the scroll bar, on to the tab stop
// before the grid), and the mouse wheel over the grid turns the scroll bar;
// while the scroll bar has the focus the grid marks its highlighted row with
// a focus frame.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <span>

#include "keydb/record_list.h"

class QScrollBar;

namespace tarsel::ui {

class PagedGrid;

class PagedList : public QObject {
    Q_OBJECT
public:
    using Bookmark = keydb::RecordList::Bookmark;

    PagedList(PagedGrid* grid, QScrollBar* scroller, QObject* parent = nullptr);

    PagedGrid* grid() const { return m_grid; }
    QScrollBar* scroller() const { return m_scroller; }

    // Rows, columns, the column widths in twips (each less one screen pixel)
    // and equal row heights (the grid's height / rows, less one pixel).
    void setupGrid(int rows, int cols, std::span<const int> widthsTwips);

    void setList(keydb::RecordList* list) { m_list = list; }
    keydb::RecordList* list() const { return m_list; }

    // The saved position of the record shown in grid row 0; empty before the
    // list is first set up.
    const std::optional<Bookmark>& topMark() const { return m_topMark; }
    void clearTopMark() { m_topMark.reset(); }

    // Counts the list and puts the paged list at its first record, whatever
    // was current before: value 0, highlight on row 0, maximum count - 1,
    // large change = the grid's rows. Writes no cells. Never fails: a list
    // that cannot be read shows as empty.
    void resetPaging();

    // Moves the current record to the scroll bar's new value and the
    // highlight with it; true when the window of rows had to move (the caller
    // must rewrite the rows). Never moves past either end of the list.
    bool scrollSync();

    // Turns a click on a grid row (the grid's current row) into a change of
    // the scroll bar's value, clamped to the list; the change runs
    // scrollSync(). A click below the last record moves to the last record.
    void gridClickSync();

    // The fill pattern. writeRow(r) writes row r from the list's current
    // record (the pattern moves the list over the visible records and puts
    // the current record back afterwards); rows without a record get empty
    // cells and then blankRow(r) when given.
    void fill(const std::function<void(int row)>& writeRow,
              const std::function<void(int row)>& blankRow = {});

    int maximum() const { return m_maximum; }
    bool hasRows() const { return m_maximum >= 0; }
    // Number of records written by the last fill() (the rows that show one).
    int rowsShown() const { return m_rowsShown; }

signals:
    // After a change of the scroll bar's value has been synchronised.
    void scrolled(bool moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onValueChanged(int value);
    void blankRow(int row, const std::function<void(int row)>& hook);
    bool listUsable() const;

    PagedGrid* m_grid;
    QScrollBar* m_scroller;
    QObject* m_viewport = nullptr;  // compared only, never called
    keydb::RecordList* m_list = nullptr;
    std::optional<Bookmark> m_topMark;
    int m_maximum = -1;
    int m_scrollTag = 0;
    int m_rowsShown = 0;
};

}  // namespace tarsel::ui
