// The example panel of the main window and of every Branch window: a paged
// list of three rows over subi rows (an example per row: its text, its
// picture, and "branch" or its record number) with its scroll bar, the row
// letters A, B, C, the buttons Command3(0) to Command3(4) (A, B, C, "&?",
// "S&kip") and the hidden picture holder (Picture1) that always holds the
// current example's picture.
//
// The panel builds its controls into the window's client area at the places
// an ExamplePanelLayout gives, owns the record list it shows (without one it
// shows as empty) and wires its controls: a pick (a click, a double-click on
// a branching example, A, B, C, Enter in the window) answers or opens a
// branch through the window's ExampleHost, inside the window's command
// wrapper. Up, Down, PgUp, PgDn, Home and End move the current example
// wherever the focus is in the window. The host must outlive the panel.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keydb/key_readers.h"
#include "keydb/record_list.h"
#include "ui/paged_list.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;

namespace tarsel::ui {

class PagedGrid;

// One example (a subi row), as the windows act on it.
using Example = keydb::ExampleRow;

// What the window does for its panel.
class ExampleHost {
public:
    // Runs fn as a user command: the window's wrapper that shows a failure.
    virtual bool command(const std::function<void()>& fn) = 0;
    virtual bool runActive() const = 0;
    // Whether a row that receives an example enables its button (A, B, C).
    virtual bool rowsAnswer() const = 0;
    // A pick, during a run, of example e that opens no branch.
    virtual void answer(const Example& e) = 0;
    // A pick of the current example, which leads into a branch.
    virtual void openBranch() = 0;
    // "&?" and "S&kip".
    virtual void clearQuestion() = 0;
    virtual void skipQuestion() = 0;

protected:
    ~ExampleHost() = default;
};

// Where a window's panel stands, in twips. The row letters stand at the
// panel's left edge beside the three rows; the buttons stand in one row, 420
// twips apart.
struct ExamplePanelLayout {
    int gridLeft;
    int gridWidth;
    int scrollLeft;
    int top;
    int buttonsLeft;
    int buttonsTop;
    int skipWidth;
};

class ExamplePanel : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 3;
    static constexpr std::array<int, kColumns> kWidthsTwips = {2175, 1440, 800};

    // Builds the controls into client; setupGrid and an empty list.
    ExamplePanel(QWidget* client, const ExamplePanelLayout& layout, ExampleHost& host);

    PagedList& paged() { return *m_paged; }
    const PagedList& paged() const { return *m_paged; }
    PagedGrid* grid() const { return m_grid; }
    QScrollBar* scrollBar() const { return m_scroll; }
    // A, B, C.
    QPushButton* rowButton(int row) const { return m_rowButtons[row]; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* skipButton() const { return m_skipButton; }
    // A, B, C, "&?" and "S&kip".
    std::array<QPushButton*, 5> buttons() const;

    // Shows list from its first example (nullptr: an empty list): the grid and
    // the scroll bar enabled exactly when it holds an example.
    void show(std::unique_ptr<keydb::RecordList> list);
    // Shows the empty list.
    void clear();
    // Lets go of the record list (before its connection closes), showing
    // nothing new.
    void closeList();
    // Before the window shows its examples again after an edit: top mark
    // empty, the list requeried and paged from its start.
    void reload();
    keydb::RecordList* list() const { return m_list.get(); }
    bool hasRows() const { return m_paged->hasRows(); }

    // fillGrid: the fill pattern with the example rows. A row that receives
    // an example enables its button when the host's rows answer; while
    // runActive, a row left without an example disables its button (and an
    // empty list disables all three).
    void fillGrid();

    // The current example; nullopt when the list is empty.
    std::optional<Example> current() const;
    // The current example's stored picture (empty when there is none).
    std::vector<unsigned char> currentPicture() const;

    // A pick of the grid's current row (the busy pointer shows meanwhile):
    // during a run an example there is the answer, or its branch opens. A
    // pick of an empty row below the last example only moves the highlight.
    void pickExample();
    // The buttons A, B, C: row 0, 1 or 2, then pickExample().
    void pickRow(int row);

private:
    void fill(bool enableRowButtons, bool runActive);
    void writeRow(int row);
    void updatePicture();
    bool currentRowShowsRecord() const;
    void connectControls();

    ExampleHost& m_host;
    PagedGrid* m_grid = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::array<QPushButton*, kRows> m_rowButtons{};
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_skipButton = nullptr;
    QLabel* m_pictureHolder = nullptr;
    std::unique_ptr<keydb::RecordList> m_list;
    std::unique_ptr<PagedList> m_paged;  // goes before the list it borrows
};

}  // namespace tarsel::ui
