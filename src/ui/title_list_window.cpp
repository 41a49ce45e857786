/*
 * Shows the questions or the solutions as a paged list of title, number and state, and runs the
 * commands on the current record. One base class serves both kinds, choosing texts, menu names and
 * delete calls by m_kind; the two derived windows add their context menus, and the solutions
 * window also adds mismatch counts. After the list's records change, the order is requery,
 * resetPaging, then fillGrid. Moving to another record also passes it to the main window through
 * showCurrent.
 */
#include "ui/title_list_window.h"

#include <QAction>
#include <QMenu>

#include "keydb/record_list.h"
#include "media/busy_pointer.h"
#include "run/explain.h"
#include "ui/explain_dialog.h"
#include "ui/form_layout.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/title_entry.h"

namespace tarsel::ui {

namespace {

// The title column and two number columns together fill the grid's width in titleDesign: 3115 +
// 850 + 850 = 4815. Change them together.
constexpr int kTitleColumnWidth = 3115;
constexpr int kNumberColumnWidth = 850;

// Describes both windows in one place. The item names given here are used again in the
// TitleListWindow constructor and in enableItems, so they must change together.
ListWindowDesign titleDesign(keydb::RecordKind kind) {
    const bool questions = kind == keydb::RecordKind::Question;
    ListWindowDesign d;
    d.objectName = questions ? "Form2" : "Form3";
    d.caption = questions ? "Questions" : "Solutions";
    d.clientWidth = 5295;
    d.clientHeight = questions ? 2700 : 2685;
    d.headings = {
        {"Label1", "Title", 120, 120, 495, 255},
        questions ? ListControl{"Label2", "RecNo", 3240, 120, 615, 255}
                  : ListControl{"Label2", "RecNo", 3255, 105, 615, 255},
        questions ? ListControl{"Label3", "Example", 4080, 120, 735, 255}
                  : ListControl{"Label3", "Status", 4080, 120, 495, 255},
    };
    d.grid = {"Grid1", "", 120, 360, 4815, 2190};
    d.scroller = {"VScroll1", "", 4920, 360, 255, 2190};
    d.scrollerFirstInTabOrder = !questions;
    d.rows = 8;
    d.columnWidths = {kTitleColumnWidth, kNumberColumnWidth, kNumberColumnWidth};
    if (questions) {
        d.keys = settings::kQuestionsWindowKeys;
        d.ownMenu = {"mQuestions", "&Questions"};
        d.ownItems = {{"mQAdd", "&Add"}, {"mQEdit", "&Edit"}, {"mQDelete", "&Delete"}};
        d.windowItems = {{"mWSolutions", "&Solutions"}, {"mWLinks", "&Links"}};
    } else {
        d.keys = settings::kSolutionsWindowKeys;
        d.ownMenu = {"mSolutions", "&Solutions"};
        d.ownItems = {{"mSAdd", "&Add"}, {"mSEdit", "&Edit"}, {"mSDelete", "&Delete"}};
        d.windowItems = {{"mWQuestions", "&Questions"}, {"mWLinks", "&Links"}};
    }
    return d;
}

}  // namespace

namespace {

// Values other than 0, 1 and 2 are shown as plain numbers rather than hidden.
QString stateWord(std::int64_t answ1) {
    switch (answ1) {
        case 0:
            return "?";
        case 1:
            return "True";
        case 2:
            return "False";
        default:
            return QString::number(answ1);
    }
}

}  // namespace

// Adds the number of mismatches to the state word while the solution is still in play: (0, 2)
// gives "? (2)" and (1, 1) gives "True (1)", but (2, 3) gives just "False".
QString solutionStateWord(std::int64_t answ1, int mismatches) {
    // An eliminated solution's mismatches are past counting: it is out.
    if (mismatches <= 0 || answ1 >= 2) return stateWord(answ1);
    return QString("%1 (%2)").arg(stateWord(answ1)).arg(mismatches);
}

QString linkStateWord(std::int64_t tof) { return tof == 3 ? "Skip" : stateWord(tof); }

TitleListWindow::TitleListWindow(MainWindow& main, keydb::RecordKind kind, keydb::RecordList* list)
    : ListWindow(main, titleDesign(kind), list), m_kind(kind) {
    const bool questions = kind == keydb::RecordKind::Question;
    connect(ownItem(questions ? "mQAdd" : "mSAdd"), &QAction::triggered, this,
            [this] { command([this] { openTitleEntry(TitleEntry::Mode::Add); }); });
    connect(ownItem(questions ? "mQEdit" : "mSEdit"), &QAction::triggered, this,
            [this] { command([this] { openTitleEntry(TitleEntry::Mode::Edit); }); });
    connect(ownItem(questions ? "mQDelete" : "mSDelete"), &QAction::triggered, this,
            [this] { command([this] { deleteCurrent(); }); });
}

void TitleListWindow::loaded() { enableItems(); }

// Edit and Delete need a record to work on; Add is left alone because it also works on an empty
// list.
void TitleListWindow::enableItems() {
    const bool questions = m_kind == keydb::RecordKind::Question;
    ownItem(questions ? "mQEdit" : "mSEdit")->setEnabled(hasRows());
    ownItem(questions ? "mQDelete" : "mSDelete")->setEnabled(hasRows());
}

void TitleListWindow::ownMenuDropDown() { enableItems(); }

// Reads the list's current record, so the list must already stand on the record that belongs in
// this row. For solutions the state is written here without a count; SolutionsWindow::writeRow
// puts the count in afterwards.
void TitleListWindow::writeRow(int row) {
    keydb::RecordList* l = list();
    grid()->setCellText(row, 0, QString::fromStdString(l->textField("title")));
    grid()->setCellText(row, 1, QString::number(l->intField("recno")));
    const std::int64_t answ1 = l->intField("answ1");
    grid()->setCellText(
        row, 2,
        m_kind == keydb::RecordKind::Question ? QString::number(answ1) : solutionStateWord(answ1));
}

// Does nothing when there is no current record, so the main window keeps what it showed;
// deleteCurrent therefore clears it itself when the list becomes empty.
void TitleListWindow::showCurrent() {
    keydb::RecordList* l = list();
    if (!hasRows() || l == nullptr || l->position() < 0) return;
    main().initGrid(l->intField("recno"), l->textField("title"), m_kind);
}

void TitleListWindow::activated() {
    showCurrent();
    fillGrid();
}

void TitleListWindow::scrolled(bool moved) {
    // When the window of rows stayed put, scrollSync has already moved the highlight and the cells
    // are still right, so only the main window needs the new record.
    if (moved) fillGrid();
    showCurrent();
}

void TitleListWindow::initForm() {
    // Comes first because the old count and top mark may not fit a list that has just been
    // re-read.
    paged().resetPaging();
    enableItems();
    fillGrid();
    show();
}

void TitleListWindow::openTitleEntry(TitleEntry::Mode mode) {
    if (main().database() == nullptr || list() == nullptr) return;
    // Edit needs a current record, whose number and title the dialog takes over; Add needs only
    // the list.
    if (mode == TitleEntry::Mode::Edit && (!hasRows() || list()->position() < 0)) return;
    auto* dialog = new TitleEntry(main(), *this);
    dialog->startForm(mode, m_kind, list(), this);
}

void TitleListWindow::deleteCurrent() {
    keydb::KeyDatabase* db = main().database();
    keydb::RecordList* l = list();
    if (db == nullptr || l == nullptr || !hasRows() || l->position() < 0) return;
    const bool ok =
        main().prompter().confirm(this, std::string(keydb::kConfirmDeleteQuestionOrSolution),
                                  std::string(keydb::kDeleteBoxTitle));
    // Created after the question has been answered, so the busy pointer does not show while the
    // box waits. It lasts until the function returns.
    const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
    if (ok) {
        // Read before the delete and the requery, after which the list no longer stands on this
        // record.
        const std::int64_t n = l->intField("recno");
        const keydb::DeleteCounts removed = m_kind == keydb::RecordKind::Question
                                                ? keydb::deleteQuestion(*db, n)
                                                : keydb::deleteSolution(*db, n);
        l->requery();
        paged().resetPaging();
        fillGrid();
        enableItems();
        // The main window shows the list's first record, or nothing.
        if (hasRows()) {
            showCurrent();
        } else {
            main().initGrid(0, "", m_kind);
        }
        // Deleting a question or solution can take links with it; the link display is told only if
        // some were in fact removed.
        if (removed.links > 0) main().listWindows().linksChanged();
    }
}

QuestionsWindow::QuestionsWindow(MainWindow& main, keydb::RecordList* questions)
    : TitleListWindow(main, keydb::RecordKind::Question, questions) {
    m_context = new QMenu(this);
    m_context->setObjectName("mQContext");
    // popup() returns before the user chooses, so the record number waits in m_pointed until the
    // item is triggered.
    connect(menuItem(m_context, "mQForget", "&Forget this answer"), &QAction::triggered, this,
            [this] { command([this] { this->main().forgetAnswer(m_pointed); }); });
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { command([this, pos] { openContextMenu(pos); }); });
}

void QuestionsWindow::openContextMenu(const QPoint& pos) {
    const int row = grid()->rowAt(pos.y());
    // Blank rows below the last record get no menu. Without this test gridClickSync would clamp to
    // the last record, and the menu would act on a record that was not pointed at.
    if (row < 0 || row >= paged().rowsShown()) return;
    // gridClickSync reads the grid's current row, so that is set first. When it returns, the list
    // stands on the record of this row and its number can be read.
    grid()->setCurrentCell(row, 0);
    paged().gridClickSync();
    keydb::RecordList* l = list();
    if (!hasRows() || l == nullptr || l->position() < 0) return;
    m_pointed = l->intField("recno");
    // Only an answer of the run can be forgotten.
    if (!main().canForget(m_pointed)) return;
    m_context->popup(grid()->viewport()->mapToGlobal(pos));
}

SolutionsWindow::SolutionsWindow(MainWindow& main, keydb::RecordList* solutions)
    : TitleListWindow(main, keydb::RecordKind::Solution, solutions) {
    m_context = new QMenu(this);
    m_context->setObjectName("mSContext");
    connect(menuItem(m_context, "mSWhy", "&Why was it eliminated?"), &QAction::triggered, this,
            [this] { command([this] { explainCurrent(); }); });
    connect(menuItem(m_context, "mSMark", "&Select for comparison"), &QAction::triggered, this,
            [this] { command([this] { markCurrent(); }); });
    connect(menuItem(m_context, "mSDiffer", "&How do they differ?"), &QAction::triggered, this,
            [this] { command([this] { compareWithMarked(); }); });
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { command([this, pos] { openContextMenu(pos); }); });
}

// Returns an empty record when nothing is current; callers test for that with recno == 0.
run::NamedRecord SolutionsWindow::current() const {
    keydb::RecordList* l = list();
    if (!hasRows() || l == nullptr || l->position() < 0) return {};
    return {l->intField("recno"), l->textField("title")};
}

void SolutionsWindow::openContextMenu(const QPoint& pos) {
    const int row = grid()->rowAt(pos.y());
    if (row < 0 || row >= paged().rowsShown()) return;
    // The row under the pointer becomes the current record, as by a click.
    grid()->setCurrentCell(row, 0);
    paged().gridClickSync();
    const run::NamedRecord sol = current();
    if (sol.recno == 0) return;
    // Comparing needs a marked solution other than the one under the pointer, so the item is
    // greyed when none is marked or when this is the marked one.
    for (QAction* a : m_context->actions()) {
        if (a->objectName() == "mSDiffer")
            a->setEnabled(m_marked.recno != 0 && m_marked.recno != sol.recno);
    }
    m_context->popup(grid()->viewport()->mapToGlobal(pos));
}

// Takes the mismatch list into m_mismatches before the rows are written, so that writeRow only has
// to look up each solution's number in it.
void SolutionsWindow::beforeFill() {
    // Outside a run nothing disagrees with anything.
    run::RunSession* session = main().runSession();
    m_mismatches =
        main().runActive() && session != nullptr ? session->mismatches() : run::MismatchList();
}

void SolutionsWindow::writeRow(int row) {
    TitleListWindow::writeRow(row);
    keydb::RecordList* l = list();
    const int n = run::mismatchesOf(m_mismatches, l->intField("recno"));
    const std::int64_t answ1 = l->intField("answ1");
    // The same limit as in solutionStateWord. With answ1 0 and two mismatches the cell reads "?
    // (2)" and has a tool tip; with answ1 2 it stays "False" and has none.
    const bool kept = n > 0 && answ1 < 2;
    if (kept) grid()->setCellText(row, 2, solutionStateWord(answ1, n));
    // Set for each row written, with an empty text where no tip applies, because a grid row shows
    // different records as the list scrolls and would otherwise keep the previous one's tip.
    grid()->setCellToolTip(
        row, 2,
        kept
            ? QString("Still possible despite %1").arg(QString::fromStdString(run::mismatchText(n)))
            : QString());
}

void SolutionsWindow::explainCurrent() {
    const run::NamedRecord sol = current();
    if (sol.recno == 0 || main().database() == nullptr) return;
    run::RunMismatches mismatches;
    run::RunSession* session = main().runSession();
    if (main().runActive() && session != nullptr) {
        // Asks the session afresh instead of using m_mismatches, which dates from the last fill.
        // Outside a run the default values are passed on.
        mismatches.count = run::mismatchesOf(session->mismatches(), sol.recno);
        mismatches.tolerance = session->steps().tolerance();
    }
    openWhyEliminated(this, *main().database(), main().runActive(), sol, mismatches);
}

// Stores number and title by value, so the mark survives scrolling and a requery. With no current
// record the mark is cleared.
void SolutionsWindow::markCurrent() { m_marked = current(); }

void SolutionsWindow::compareWithMarked() {
    const run::NamedRecord sol = current();
    // Repeats the conditions under which the menu item is enabled, so the command itself does not
    // depend on the menu's state.
    if (sol.recno == 0 || m_marked.recno == 0 || m_marked.recno == sol.recno) return;
    if (main().database() == nullptr) return;
    openDifferences(this, *main().database(), m_marked, sol);
}

}  // namespace tarsel::ui
