// The example list of the main window and of every Branch window: a paged
// list of three rows over subi rows (an example per row: its text, its
// picture, and "branch" or its record number), the row buttons A, B, C that
// stand beside the rows, and the hidden picture holder that always holds the
// current example's picture.
//
// The ExampleList owns the record list it shows and borrows the widgets (they
// belong to the window). Without a record list it shows as empty.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keydb/record_list.h"
#include "ui/paged_list.h"

class QLabel;
class QPushButton;
class QScrollBar;

namespace tarsel::ui {

class PagedGrid;

// The fields of one example (a subi row) the windows act on.
struct Example {
    std::int64_t recno = 0;
    std::int64_t subno = 0;  // its question or solution
    std::int64_t lnkgo = 0;  // > 0: it leads into a branch
    std::int64_t lnkno = 0;  // > 0: the example whose branch holds it
    std::string text;
};

class ExampleList : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 3;
    static constexpr std::array<int, kColumns> kWidthsTwips = {2175, 1440, 800};

    ExampleList(PagedGrid* grid, QScrollBar* scroller, std::array<QPushButton*, kRows> rowButtons,
                QLabel* picture, QObject* parent = nullptr);

    PagedList& paged() { return m_paged; }
    const PagedList& paged() const { return m_paged; }

    // setupGrid: 3 rows, the three columns.
    void setupGrid();

    void setList(std::unique_ptr<keydb::RecordList> list);
    void closeList();
    keydb::RecordList* list() const { return m_list.get(); }

    // Top mark empty, then resetPaging (the grid and scroll bar enabled
    // exactly when the list has rows).
    void reset();

    // The fill pattern with the example rows. A row that receives an example
    // enables its button when enableRowButtons; while runActive, a row left
    // without an example disables its button (and an empty list disables all
    // three).
    void fill(bool enableRowButtons, bool runActive);

    bool hasRows() const { return m_paged.hasRows(); }
    // The current example; nullopt when the list is empty.
    std::optional<Example> current() const;
    // Whether the grid's current row shows a record (not an empty row).
    bool currentRowShowsRecord() const;

    // Puts the current example's picture into the hidden picture holder.
    void updatePicture();

private:
    void writeRow(int row);

    PagedGrid* m_grid;
    std::array<QPushButton*, kRows> m_rowButtons;
    QLabel* m_picture;
    std::unique_ptr<keydb::RecordList> m_list;
    PagedList m_paged;
};

// What a window does for the controls around its example list. Each action
// runs inside `command`, the window's wrapper that shows a failure.
struct ExampleControlActions {
    std::function<bool(const std::function<void()>&)> command;
    std::function<void(int row)> pickRow;  // A, B, C
    std::function<void()> clear;           // "&?"
    std::function<void()> skip;            // "S&kip"
    std::function<void()> pickExample;     // a click on a grid row
    std::function<void()> openBranch;      // a double-click on a branching example
    std::function<bool()> runActive;       // whether an identification run is on
    std::function<void()> fillGrid;        // the list scrolled
};

// Wires the buttons A, B, C, "&?", "S&kip" (command3, indices 0 to 4), the
// grid's clicks and the list's scrolling to the window's actions; the
// connections live as long as `context`.
void connectExampleControls(QObject* context, ExampleList& examples, PagedGrid* grid,
                            const std::array<QPushButton*, 5>& command3,
                            ExampleControlActions actions);

}  // namespace tarsel::ui
