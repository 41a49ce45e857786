// The Questions window (Form2) and the Solutions window (Form3): every
// question or solution of the key with its record number and its state in
// the current run (a question's answer as the number of the example chosen,
// a solution's as "?", "True" or "False", followed during a run that
// tolerates mismatches by the number of answers that disagree with a solution
// still possible: "True (1)"). Moving to a record here (the
// window becoming active, a scroll, a click on a row) puts it on display in
// the main window. Their menus add and retitle questions or solutions (with
// the Title Entry dialog) and delete them.
//
// The windows borrow the question or solution list of the open key.
#pragma once

#include "keydb/record_maintenance.h"
#include "run/run_engine.h"
#include "run/tolerance.h"
#include "ui/list_window.h"
#include "ui/title_entry.h"

class QMenu;

namespace tarsel::ui {

class TitleListWindow : public ListWindow {
    Q_OBJECT
public:
    TitleListWindow(MainWindow& main, keydb::RecordKind kind, keydb::RecordList* list);

    keydb::RecordKind kind() const { return m_kind; }

    // After a title was added or edited: back to the first record, then shown.
    void initForm();
    // Add and Edit: the Title Entry dialog for a new record or the current
    // one.
    void openTitleEntry(TitleEntry::Mode mode);
    // Deletes the current question or solution with everything it owns,
    // after asking.
    void deleteCurrent();

protected:
    void loaded() override;
    void writeRow(int row) override;
    void activated() override;
    void scrolled(bool moved) override;
    void ownMenuDropDown() override;

private:
    // Puts the list's current record on display in the main window.
    void showCurrent();
    void enableItems();

    keydb::RecordKind m_kind;
};

// During a run the Questions window's grid has a context menu (mQContext)
// whose "Forget this answer" (mQForget) forgets the answer to the question
// under the pointer, keeping the run's other steps; it is offered only on a
// question answered in the run. A right-click on a row makes it the current
// record first.
class QuestionsWindow : public TitleListWindow {
    Q_OBJECT
public:
    QuestionsWindow(MainWindow& main, keydb::RecordList* questions);
    QMenu* contextMenu() const { return m_context; }

private:
    void openContextMenu(const QPoint& pos);

    QMenu* m_context = nullptr;
    run::RecNo m_pointed = 0;  // the question the open menu is for
};

// The Solutions window also explains: its grid's context menu (mSContext)
// offers "Why was it eliminated?" (mSWhy) for the solution under the
// pointer, "Select for comparison" (mSMark), and "How do they differ?"
// (mSDiffer) for the solution selected for comparison and the one under the
// pointer. A right-click on a row makes it the current record first.
class SolutionsWindow : public TitleListWindow {
    Q_OBJECT
public:
    SolutionsWindow(MainWindow& main, keydb::RecordList* solutions);
    QMenu* contextMenu() const { return m_context; }
    // The solution selected for comparison; recno 0 when none.
    const run::NamedRecord& marked() const { return m_marked; }

    void explainCurrent();
    void markCurrent();
    void compareWithMarked();

protected:
    // The run's mismatches are read once for the rows of a fill.
    void beforeFill() override;
    void writeRow(int row) override;

private:
    void openContextMenu(const QPoint& pos);
    // The list's current solution; recno 0 when there is none.
    run::NamedRecord current() const;

    QMenu* m_context = nullptr;
    run::NamedRecord m_marked;
    run::MismatchList m_mismatches;  // of the run, as of the last fill
};

// The word the Solutions window shows for a solution's answ1 (0 "?", 1
// "True", 2 "False"; any other value as its number), and the Links window for
// a link's tof (the same, and 3 "Skip"). A solution still possible with
// mismatches has their number after the word: "True (1)", "? (2)".
QString solutionStateWord(std::int64_t answ1, int mismatches = 0);
QString linkStateWord(std::int64_t tof);

}  // namespace tarsel::ui
