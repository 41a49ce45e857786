// The main window's side of an identification run and of the question
// presentation: the record on display, its example list, Start/Stop, the
// answer buttons, Best, and the Branch windows.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <chrono>

#include "app/open_key.h"
#include "keydb/example_ranges.h"
#include "keydb/record_list.h"
#include "media/busy_pointer.h"
#include "ui/branch_window.h"
#include "ui/click_shield.h"
#include "ui/example_entry.h"
#include "ui/example_panel.h"
#include "ui/fit_text.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr const char* kStart = "S&tart";

// How long one slice of writing the run's states behind may hold the window.
constexpr std::chrono::milliseconds kWriteSlice(20);
constexpr const char* kStop = "S&top";

// Where a Branch window opens, from the main window and from another Branch
// window (twips right, twips down).
constexpr QPoint kBranchFromMain(280, 1000);

QString countText(const char* label, int count) { return QString("%1 %2").arg(label).arg(count); }

}  // namespace

bool MainWindow::runActive() const { return m_key != nullptr && m_key->run->runActive(); }

keydb::KeyDatabase* MainWindow::database() const { return m_key ? m_key->db.get() : nullptr; }
run::RunSession* MainWindow::runSession() const { return m_key ? m_key->run.get() : nullptr; }
keydb::RecordList* MainWindow::questionList() const {
    return m_key ? m_key->questions.get() : nullptr;
}
keydb::RecordList* MainWindow::solutionList() const {
    return m_key ? m_key->solutions.get() : nullptr;
}
keydb::RecordList* MainWindow::linkList() const { return m_key ? m_key->links.get() : nullptr; }

void MainWindow::setRunButtons(bool enabled) {
    m_startButton->setEnabled(enabled);
    m_bestButton->setEnabled(enabled);
    for (QPushButton* b : m_examples->buttons()) b->setEnabled(enabled);
}

void MainWindow::initGrid(RecNo record, const std::string& title, RecordKind kind) {
    if (!m_key) return;
    m_shownRecord = record;
    m_shownTitle = title;
    m_shownKind = kind;

    keydb::RecordList* records =
        kind == RecordKind::Question ? m_key->questions.get() : m_key->solutions.get();
    if (records->recordCount() == 0) {
        // Nothing of that kind to show: the list of an earlier record goes too.
        m_examplesMenu->menuAction()->setEnabled(false);
        m_title->clear();
        m_examples->clear();
        return;
    }
    m_title->setText(QString::fromStdString(title));
    if (runActive()) {
        setRunButtons(kind == RecordKind::Question);
    } else {
        m_examplesMenu->menuAction()->setEnabled(true);
    }
    m_examples->show(keydb::RecordList::openQuery(*m_key->db, "subset", {{"srn", record}}));
}

void MainWindow::fillGrid() { m_examples->fillGrid(); }

bool MainWindow::rowsAnswer() const { return runActive() && m_shownKind == RecordKind::Question; }

void MainWindow::initFormGrid() {
    m_examples->reload();
    initGrid(m_shownRecord, m_shownTitle, m_shownKind);
}

void MainWindow::applyOutcome(const run::RunOutcome& outcome) {
    if (outcome.clearCounts) {
        m_solutionCount->clear();
        m_questionCount->clear();
    }
    if (outcome.counts) {
        fitCaption(m_solutionCount, countText("Sol =", outcome.counts->solutions));
        fitCaption(m_questionCount, countText("Qst =", outcome.counts->questions));
    }
    // The best question, or the warning that there is none.
    if (outcome.question) {
        initGrid(outcome.question->recno, outcome.question->title, RecordKind::Question);
    }
    // One solution left: it is the answer, on display with its own examples.
    if (outcome.identified) {
        initGrid(outcome.identified->recno, outcome.identified->title, RecordKind::Solution);
        // The run is over but still on: Stop stays at hand.
        m_startButton->setEnabled(true);
    }
    if (outcome.warnNoQuestions) m_prompter.message("No more questions", "Error");
    if (outcome.warnIdentified) {
        m_prompter.message(run::identifiedText(*outcome.identified, outcome.mismatches),
                           "Identified");
    }
    if (outcome.warnIndistinct)
        m_prompter.message(run::indistinctText(outcome.indistinct, outcome.mismatches), "Error");
    // Then the open list windows, after the warning has been answered.
    m_listWindows->refill(outcome.refill);
    scheduleWriting();
    updateEditItems();
}

void MainWindow::scheduleWriting() {
    if (m_key && m_key->run->writePending() && !m_writeBehind->isActive()) m_writeBehind->start();
}

void MainWindow::writeBehind() {
    if (!m_key || !m_key->run->writePending()) {
        m_writeBehind->stop();
        return;
    }
    // Not inside a command that lets pending events through: it may be
    // using the key. The next tick comes once it has ended.
    if (m_commandDepth > 0) return;
    // A failure is shown once; the next operation tries again.
    const bool written = command([this] { m_key->run->writeSome(kWriteSlice); });
    if (!written || !m_key || !m_key->run->writePending()) m_writeBehind->stop();
}

void MainWindow::markDB(RecNo question, RecNo example) {
    if (!m_key) return;
    applyOutcome(m_key->run->answer(question, example));
}

void MainWindow::answer(const Example& e) { markDB(e.subno, e.recno); }

bool MainWindow::takeTypedValue(const QKeyEvent& event) {
    if (m_typedFor != m_shownRecord) m_typed.reset();
    m_typedFor = m_shownRecord;
    if (!m_key || !runActive() || m_shownKind != RecordKind::Question ||
        !keydb::isNumericQuestion(*m_key->db, m_shownRecord))
        return false;
    const TypedValue::Step step = m_typed.take(event);
    if (step == TypedValue::Step::None) return false;
    if (step == TypedValue::Step::Changed) {
        QToolTip::showText(m_examples->grid()->mapToGlobal(QPoint(0, 0)),
                           m_typed.text().isEmpty()
                               ? QString()
                               : tr("Value: %1 (Enter answers)").arg(m_typed.text()),
                           m_examples->grid());
        return true;
    }
    const std::optional<double> value = m_typed.value();
    const std::string typed = m_typed.text().toStdString();
    m_typed.reset();
    QToolTip::hideText();
    const auto example =
        value ? keydb::exampleHolding(*m_key->db, m_shownRecord, *value) : std::nullopt;
    if (!example) {
        m_prompter.message(this, "No example of this question holds the value " + typed + ".",
                           "Value");
        return true;
    }
    markDB(m_shownRecord, *example);
    return true;
}

void MainWindow::doSkip(RecNo question) {
    if (!m_key) return;
    const media::BusyPointer busy;
    applyOutcome(m_key->run->skip(question));
}

void MainWindow::doClear(RecNo question) {
    if (!m_key) return;
    const media::BusyPointer busy;
    applyOutcome(m_key->run->clear(question));
}

void MainWindow::clearQuestion() { doClear(m_shownRecord); }

void MainWindow::skipQuestion() { doSkip(m_shownRecord); }

void MainWindow::toggleRun() {
    if (!m_key) return;
    if (!m_key->run->runActive()) {
        const media::BusyPointer busy;
        // The key is reset first: when that fails nothing on screen has changed.
        const run::RunOutcome outcome = m_key->run->start();
        fitCaption(m_startButton, kStop);
        m_bestButton->setEnabled(true);
        m_examples->clearButton()->setEnabled(true);
        m_examples->skipButton()->setEnabled(true);
        m_examplesMenu->menuAction()->setEnabled(false);
        m_listWindows->setRunActive(true);
        applyOutcome(outcome);
        fillGrid();
        focusExampleList();
    } else {
        applyOutcome(m_key->run->stop());
        stopRunDisplay();
    }
}

void MainWindow::updateEditItems() {
    const bool active = runActive();
    m_undoItem->setEnabled(active && m_key->run->steps().canUndo());
    m_redoItem->setEnabled(active && m_key->run->steps().canRedo());
}

void MainWindow::showReplay(const run::RunOutcome& outcome) {
    if (!outcome.recorded) return;
    applyOutcome(outcome);
    // Without a proposal the record on display stays, with its states now.
    if (!outcome.question && !outcome.identified) initFormGrid();
    fillGrid();
}

void MainWindow::undoStep() {
    if (!runActive()) return;
    const media::BusyPointer busy;
    showReplay(m_key->run->undo());
}

void MainWindow::redoStep() {
    if (!runActive()) return;
    const media::BusyPointer busy;
    showReplay(m_key->run->redo());
}

bool MainWindow::canForget(RecNo question) {
    return runActive() && m_key->run->steps().answerTo(question).has_value();
}

void MainWindow::forgetAnswer(RecNo question) {
    if (!canForget(question)) return;
    const media::BusyPointer busy;
    showReplay(m_key->run->forget(question));
}

void MainWindow::focusExampleList() {
    // The grid passes the focus on to its scroll bar, which carries the keys.
    if (m_examples->grid()->isEnabled()) {
        m_examples->grid()->setFocus(Qt::OtherFocusReason);
    } else if (m_startButton->isEnabled()) {
        m_startButton->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::stopRunDisplay() {
    fitCaption(m_startButton, kStart);
    m_listWindows->setRunActive(false);
    m_bestButton->setEnabled(false);
    // Examples are edited only for a record on display.
    m_examplesMenu->menuAction()->setEnabled(m_shownRecord != 0);
    m_examples->clearButton()->setEnabled(false);
    m_examples->skipButton()->setEnabled(false);
    for (int row = 0; row < ExamplePanel::kRows; ++row)
        m_examples->rowButton(row)->setEnabled(false);
    m_solutionCount->clear();
    m_questionCount->clear();
    updateEditItems();
}

void MainWindow::best() {
    if (!m_key) return;
    const media::BusyPointer busy;
    applyOutcome(m_key->run->best());
}

void MainWindow::pickExample() { m_examples->pickExample(); }

void MainWindow::pickRow(int row) { m_examples->pickRow(row); }

void MainWindow::openBranch() {
    const auto e = m_examples->current();
    if (!e || !m_key) return;
    openBranchWindow(this, kBranchFromMain, *e);
}

BranchWindow* MainWindow::openBranchWindow(QWidget* opener, QPoint offsetTwips, const Example& e) {
    auto* branch = new BranchWindow(*this);
    // The offset is from the opener's frame to the new window's frame.
    branch->placeFrameAt(opener->frameGeometry().topLeft() +
                         Twips::point(offsetTwips.x(), offsetTwips.y()));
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

void MainWindow::addExample() {
    if (!m_key || m_shownRecord == 0 || runActive()) return;
    ExampleEntryContext c;
    c.mode = ExampleEntryContext::Mode::Add;
    c.refreshAsker = [w = QPointer<MainWindow>(this)] {
        if (w) w->initFormGrid();
    };
    c.owner = m_shownRecord;
    (new ExampleEntry(*this, this))->startForm(std::move(c));
}

void MainWindow::editExample() {
    const auto e = m_examples->current();
    if (!e || !m_key || runActive()) return;
    ExampleEntryContext c;
    c.mode = ExampleEntryContext::Mode::Edit;
    c.refreshAsker = [w = QPointer<MainWindow>(this)] {
        if (w) w->initFormGrid();
    };
    c.editing = e->recno;
    c.picture = m_examples->currentPicture();
    auto* dialog = new ExampleEntry(*this, this);
    dialog->startForm(std::move(c));
    dialog->setText(e->text);
}

void MainWindow::deleteExample() {
    const auto e = m_examples->current();
    if (!e || !m_key || runActive()) return;
    if (!m_prompter.confirm(std::string(keydb::kConfirmDeleteExample),
                            std::string(keydb::kDeleteBoxTitle))) {
        return;
    }
    delSub(keydb::deleteExample(*m_key->db, e->recno));
}

void MainWindow::delSub(const keydb::DeleteCounts& removed) {
    if (!m_key) return;
    initFormGrid();
    if (removed.links > 0) m_listWindows->linksChanged();
}

void MainWindow::linksEdited() {
    if (m_key && !runActive()) m_startButton->setEnabled(true);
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
