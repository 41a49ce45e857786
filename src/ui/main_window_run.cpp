// The main window's side of an identification run and of the question
// presentation: the record on display, its example list, Start/Stop, the
// answer buttons, Best, and the Branch windows.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include "keydb/record_list.h"
#include "media/busy_pointer.h"
#include "ui/branch_window.h"
#include "ui/click_shield.h"
#include "ui/example_list.h"
#include "ui/fit_text.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/open_key.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr const char* kStart = "S&tart";
constexpr const char* kStop = "S&top";

// Where a Branch window opens, from the main window and from another Branch
// window (twips right, twips down).
constexpr QPoint kBranchFromMain(280, 1000);

QString countText(const char* label, int count) { return QString("%1 %2").arg(label).arg(count); }

}  // namespace

bool MainWindow::runActive() const { return m_key != nullptr && m_key->run->runActive(); }

keydb::KeyDatabase* MainWindow::database() const { return m_key ? m_key->db.get() : nullptr; }
keydb::RecordList* MainWindow::questionList() const {
    return m_key ? m_key->questions.get() : nullptr;
}
keydb::RecordList* MainWindow::solutionList() const {
    return m_key ? m_key->solutions.get() : nullptr;
}
keydb::RecordList* MainWindow::linkList() const { return m_key ? m_key->links.get() : nullptr; }

void MainWindow::setRunButtons(bool enabled) {
    m_command1->setEnabled(enabled);
    m_command2->setEnabled(enabled);
    for (QPushButton* b : m_command3) b->setEnabled(enabled);
}

void MainWindow::initGrid(RecNo r, const std::string& t, const std::string& qs) {
    if (!m_key) return;
    m_shownRecord = r;
    m_shownTitle = t;
    m_shownKind = qs;

    keydb::RecordList* records = qs == "QST" ? m_key->questions.get() : m_key->solutions.get();
    if (records->recordCount() == 0) {
        // Nothing of that kind to show: the list of an earlier record goes too.
        m_mSpecifics->menuAction()->setEnabled(false);
        m_text1->clear();
        m_examples->closeList();
        m_examples->reset();
        fillGrid();
        return;
    }
    m_text1->setText(QString::fromStdString(t));
    if (runActive()) {
        setRunButtons(qs == "QST");
    } else {
        m_mSpecifics->menuAction()->setEnabled(true);
    }

    m_examples->setList(keydb::RecordList::openQuery(*m_key->db, "subset", {{"srn", r}}));
    m_examples->reset();
    const bool haveExamples = m_examples->paged().maximum() >= 0;
    m_grid->setEnabled(haveExamples);
    m_scroll->setEnabled(haveExamples);
    fillGrid();
}

void MainWindow::fillGrid() { m_examples->fill(runActive() && m_shownKind == "QST", runActive()); }

void MainWindow::initFormGrid() {
    m_examples->paged().clearTopMark();
    if (keydb::RecordList* list = m_examples->list()) list->requery();
    m_examples->paged().resetPaging();
    initGrid(m_shownRecord, m_shownTitle, m_shownKind);
}

void MainWindow::applyOutcome(const run::RunOutcome& outcome) {
    if (outcome.clearCounts) {
        m_label2->clear();
        m_label3->clear();
    }
    if (outcome.counts) {
        fitCaption(m_label2, countText("Sol =", outcome.counts->solutions));
        fitCaption(m_label3, countText("Qst =", outcome.counts->questions));
    }
    // The best question, or the warning that there is none.
    if (outcome.question) initGrid(outcome.question->recno, outcome.question->title, "QST");
    if (outcome.warnNoQuestions) m_prompter.message("No more questions", "Error");
    if (outcome.warnIndistinct) m_prompter.message(run::kIndistinctMessage, "Error");
    // Then the open list windows, after the warning has been answered.
    m_listWindows->refill(outcome.refill);
}

void MainWindow::markDB(RecNo qrn, RecNo srn) {
    if (!m_key) return;
    applyOutcome(m_key->run->answer(qrn, srn));
}

void MainWindow::doSkip(RecNo rn) {
    if (!m_key) return;
    media::toggleBusy();
    media::letPendingEventsThrough();
    applyOutcome(m_key->run->skip(rn));
    media::letPendingEventsThrough();
    media::toggleBusy();
}

void MainWindow::doClear(RecNo rn) {
    if (!m_key) return;
    media::toggleBusy();
    media::letPendingEventsThrough();
    applyOutcome(m_key->run->clear(rn));
    media::letPendingEventsThrough();
    media::toggleBusy();
}

void MainWindow::toggleRun() {
    if (!m_key) return;
    if (m_command1->text() == kStart) {
        media::toggleBusy();
        media::letPendingEventsThrough();
        // The key is reset first: when that fails nothing on screen has changed.
        const run::RunOutcome outcome = m_key->run->start();
        fitCaption(m_command1, kStop);
        m_command2->setEnabled(true);
        m_command3[3]->setEnabled(true);
        m_command3[4]->setEnabled(true);
        m_mSpecifics->menuAction()->setEnabled(false);
        m_listWindows->setRunActive(true);
        applyOutcome(outcome);
        fillGrid();
        media::letPendingEventsThrough();
        media::toggleBusy();
    } else {
        applyOutcome(m_key->run->stop());
        stopRunDisplay();
    }
}

void MainWindow::stopRunDisplay() {
    fitCaption(m_command1, kStart);
    m_listWindows->setRunActive(false);
    m_command2->setEnabled(false);
    // Examples are edited only for a record on display.
    m_mSpecifics->menuAction()->setEnabled(m_shownRecord != 0);
    m_command3[3]->setEnabled(false);
    m_command3[4]->setEnabled(false);
    for (int i = 0; i < 3; ++i) m_command3[i]->setEnabled(false);
    m_label2->clear();
    m_label3->clear();
}

void MainWindow::best() {
    if (!m_key) return;
    media::toggleBusy();
    media::letPendingEventsThrough();
    applyOutcome(m_key->run->best());
    media::letPendingEventsThrough();
    media::toggleBusy();
}

void MainWindow::pickExample() {
    media::toggleBusy();
    // A click on an empty row below the last example only moves the
    // highlight; it answers nothing.
    const bool onExample = m_examples->currentRowShowsRecord();
    m_examples->paged().gridClickSync();
    media::letPendingEventsThrough();
    if (runActive() && m_examples->hasRows() && onExample) {
        if (const auto e = m_examples->current()) {
            if (e->lnkgo > 0) {
                openBranch();
            } else {
                markDB(e->subno, e->recno);
            }
        }
    }
    media::letPendingEventsThrough();
    media::toggleBusy();
}

void MainWindow::pickRow(int row) {
    m_grid->setCurrentCell(row, 0);
    pickExample();
}

void MainWindow::openBranch() {
    const auto e = m_examples->current();
    if (!e || !m_key) return;
    openBranchWindow(this, kBranchFromMain, *e);
}

BranchWindow* MainWindow::openBranchWindow(QWidget* opener, QPoint offsetTwips, const Example& e) {
    auto* branch = new BranchWindow(*this);
    branch->move(opener->pos() + Twips::point(offsetTwips.x(), offsetTwips.y()));
    m_branches.append(branch);
    branch->initForm(opener, e.recno, e.subno);
    // Shown as the active window, whatever the window manager does with new
    // windows: the keys (Enter, A, B, C) go to the branch just opened.
    branch->show();
    branch->raise();
    branch->activateWindow();
    // It may open under the pointer, in the middle of a double-click.
    m_clickShield->shield(branch);
    if (runActive()) branch->enableClearAndSkip();
    branch->initGrid();
    return branch;
}

QList<BranchWindow*> MainWindow::branchWindows() const {
    QList<BranchWindow*> open;
    for (const QPointer<BranchWindow>& b : m_branches) {
        if (b && !b->isClosed()) open.append(b.data());
    }
    return open;
}

void MainWindow::closeBranches() {
    const bool branchActive = qobject_cast<BranchWindow*>(QApplication::activeWindow()) != nullptr;
    // Last opened first.
    const QList<QPointer<BranchWindow>> branches = m_branches;
    for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
        if (*it && !(*it)->isClosed()) (*it)->close();
    }
    if (branchActive && isVisible()) activateWindow();
}

void MainWindow::activateAfterBranchClosed() {
    const QList<BranchWindow*> open = branchWindows();
    QWidget* next = open.isEmpty() ? static_cast<QWidget*>(this) : open.last();
    if (next->isVisible()) next->activateWindow();
}

void MainWindow::deleteClosedBranches() {
    QList<QPointer<BranchWindow>> open;
    for (const QPointer<BranchWindow>& b : m_branches) {
        if (b.isNull()) continue;
        if (b->isClosed()) {
            delete b.data();
        } else {
            open.append(b);
        }
    }
    m_branches = open;
}

}  // namespace tarsel::ui
