// A Branch window (Form7, caption "Branch"): the examples of one branch, the
// finer examples under one example, shown and answered like the main
// window's example list. Any number can be open, nested to any depth; the
// main window creates, holds and closes them (openBranchWindow,
// closeBranches).
//
// A Branch window owns its example list (the subi rows whose lnkno is rn, in
// order of text) and closes it when the window closes. A closed window is
// only hidden: the main window deletes it at the start of its next command,
// never inside the event that closed it. The opening window (xF) and the main
// window are borrowed.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

#include "run/run_engine.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;

namespace tarsel::ui {

class ExampleList;
class MainWindow;
class PagedGrid;

class BranchWindow : public QMainWindow {
    Q_OBJECT
public:
    using RecNo = run::RecNo;

    explicit BranchWindow(MainWindow& main);
    ~BranchWindow() override;

    // xF: the window that opened this one; rn: the branching example; sn: the
    // question or solution the branch belongs to.
    void initForm(QWidget* xF, RecNo rn, RecNo sn);
    // Loads the branch's examples and shows them.
    void initGrid();
    void fillGrid();
    void initFormGrid();

    // During a run: "&?" and "S&kip" act on sn.
    void enableClearAndSkip();

    // A click on a grid row; during a run: the answer, or a deeper branch.
    void pickExample();
    void pickRow(int row);
    // A deeper Branch window for the current example.
    void openBranch();
    // Edit, Delete and Branch only when the branch holds an example.
    void menuDropDown();

    QWidget* opener() const { return m_opener.data(); }
    RecNo rn() const { return m_rn; }
    RecNo sn() const { return m_sn; }
    ExampleList& examples() { return *m_examples; }
    bool isClosed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    bool command(const std::function<void()>& fn);

    MainWindow& m_main;
    QPointer<QWidget> m_opener;
    RecNo m_rn = 0;
    RecNo m_sn = 0;
    bool m_closed = false;

    PagedGrid* m_grid = nullptr;
    QScrollBar* m_scroll = nullptr;
    std::array<QPushButton*, 5> m_command3{};
    QLabel* m_picture1 = nullptr;
    std::unique_ptr<ExampleList> m_examples;

    QMenu* m_mBranch = nullptr;
    QAction* m_mBEdit = nullptr;
    QAction* m_mBDelete = nullptr;
    QAction* m_mBBranch = nullptr;
};

}  // namespace tarsel::ui
