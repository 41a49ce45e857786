// A Branch window (Form7, caption "Branch"): the examples of one branch, the
// finer examples under one example, shown and answered like the main
// window's example list. Any number can be open, nested to any depth; the
// main window creates, holds and closes them (openBranchWindow,
// closeBranches).
//
// A Branch window owns its example panel and list (the subi rows whose lnkno
// is the branching example, in order of text) and closes the list when the
// window closes. A closed window is only hidden: the main window deletes it at
// the start of its next command, never inside the event that closed it. The
// opening window and the main window are borrowed.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "run/run_engine.h"
#include "ui/example_panel.h"

class QAction;
class QMenu;

namespace tarsel::ui {

class MainWindow;

class BranchWindow : public QMainWindow, private ExampleHost {
    Q_OBJECT
public:
    using RecNo = run::RecNo;

    explicit BranchWindow(MainWindow& main);
    ~BranchWindow() override;

    // opener: the window that opened this one; branchExample: the example
    // whose branch this is; owner: the question or solution it belongs to.
    void initForm(QWidget* opener, RecNo branchExample, RecNo owner);
    // Loads the branch's examples and shows them.
    void initGrid();
    void fillGrid();
    void initFormGrid();

    // During a run: "&?" and "S&kip" act on the owner.
    void enableClearAndSkip();

    // A click on a grid row; during a run: the answer, or a deeper branch.
    void pickExample();
    void pickRow(int row);
    // A deeper Branch window for the current example.
    void openBranch() override;
    // Edit, Delete and Branch only when the branch holds an example.
    void menuDropDown();
    // Branch > Add: the Example Entry dialog for a new example of this
    // branch; Edit: for the current example.
    void addExample();
    void editExample();
    // Branch > Delete: the current example with its branches and links,
    // after asking.
    void deleteExample();

    // Places the window's frame at `at` (screen pixels). Some window
    // managers place a window that is not shown yet by its client area and
    // frame it around that: once the frame is known, the window is moved
    // once more to put the frame there.
    void placeFrameAt(QPoint at);

    QWidget* opener() const { return m_opener.data(); }
    RecNo branchExample() const { return m_branchExample; }
    RecNo owner() const { return m_owner; }
    ExamplePanel& examples() { return *m_examples; }
    bool isClosed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    // The example panel's side.
    bool command(const std::function<void()>& fn) override;
    bool runActive() const override;
    bool rowsAnswer() const override;
    void answer(const Example& e) override;
    void clearQuestion() override;
    void skipQuestion() override;

    MainWindow& m_main;
    QPointer<QWidget> m_opener;
    RecNo m_branchExample = 0;
    RecNo m_owner = 0;
    bool m_closed = false;
    // Where the frame must stand, until it is known to stand there; checked
    // every kFrameCheckMs after the window shows, kFrameChecks times at most.
    void checkFramePlace();
    static constexpr int kFrameCheckMs = 20;
    static constexpr int kFrameChecks = 50;
    std::optional<QPoint> m_framePlace;
    int m_frameChecks = 0;
    QTimer m_frameTimer;

    std::unique_ptr<ExamplePanel> m_examples;  // Grid1, VScroll1, Command3(0..4), ...

    QMenu* m_branchMenu = nullptr;          // mBranch
    QAction* m_editItem = nullptr;          // mBEdit
    QAction* m_deleteItem = nullptr;        // mBDelete
    QAction* m_deeperBranchItem = nullptr;  // mBBranch
};

}  // namespace tarsel::ui
