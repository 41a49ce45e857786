/*
 * Shows the examples of one branch in a panel, with a menu to add, edit, delete or branch deeper.
 * initForm() must run before initGrid(), because it supplies the example whose branch list is
 * opened. Menu edits and the Enter key pass through the main window's command(), and the main
 * window also carries out answers, clears and skips. Placement is a separate path: placeFrameAt()
 * records the wanted spot, and a timer started on showing corrects it once the window has its
 * frame.
 */
#include "ui/branch_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "keydb/key_readers.h"
#include "keydb/record_list.h"
#include "keydb/record_maintenance.h"
#include "media/busy_pointer.h"
#include "ui/access_keys.h"
#include "ui/example_entry.h"
#include "ui/example_panel.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr int kClientWidth = 4995;
constexpr int kClientHeight = 5055;
// A deeper Branch window opens 300 twips right of and below this one.
constexpr QPoint kBranchFromBranch(300, 300);
constexpr ExamplePanelLayout kExamplePanel = {.gridLeft = 240,
                                              .gridWidth = 4425,
                                              .scrollLeft = 4640,
                                              .top = 120,
                                              .buttonsLeft = 2400,
                                              .buttonsTop = 4500,
                                              .skipWidth = 555};

}  // namespace

BranchWindow::BranchWindow(MainWindow& main)
    : QMainWindow(&main, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::MSWindowsFixedSizeDialogHint),
      m_main(main) {
    setObjectName("Form7");
    setWindowTitle("Branch");
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    buildMenu();
    // Must follow buildControls() and buildMenu(), since it covers only the buttons and menu bar
    // that exist when it is called.
    preferButtons(this);
    // The window takes its size from the layout, whose central widget is itself of fixed size, so
    // the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_frameTimer.setInterval(kFrameCheckMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &BranchWindow::checkFramePlace);
}

// Covers a window destroyed without a close event; after closeEvent() this is a second closeList()
// call.
BranchWindow::~BranchWindow() { m_examples->closeList(); }

void BranchWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(Twips::size(kClientWidth, kClientHeight));
    setCentralWidget(client);

    m_examples =
        std::make_unique<ExamplePanel>(client, kExamplePanel, static_cast<ExampleHost&>(*this));

    // Tab order: grid 0, scroll bar 1, Skip 3, A 4, B 5, C 6, ? 7.
    const auto b = m_examples->buttons();
    // buttons() holds A, B, C, ? and Skip at indexes 0 to 4, so b[4] puts Skip ahead of the answer
    // buttons.
    chainTabOrder({m_examples->grid(), m_examples->scrollBar(), b[4], b[0], b[1], b[2], b[3]});
}

void BranchWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    m_branchMenu = submenu(this, bar, nullptr, "mBranch", "&Branch");
    QAction* add = menuItem(m_branchMenu, "mBAdd", "&Add");
    m_editItem = menuItem(m_branchMenu, "mBEdit", "&Edit");
    m_deleteItem = menuItem(m_branchMenu, "mBDelete", "&Delete");
    m_deeperBranchItem = menuItem(m_branchMenu, "mBBranch", "&Branch");
    QAction* close = menuItem(m_branchMenu, "mBClose", "&Close");
    QAction* top = menuItem(m_branchMenu, "mBTop", "&Top");
    // The items' enabled states are worked out anew each time the menu opens, so changes to the
    // rows or the key need no menu update of their own.
    connect(m_branchMenu, &QMenu::aboutToShow, this, &BranchWindow::menuDropDown);
    // The editing commands stay available during a run.
    connect(add, &QAction::triggered, this, [this] { command([this] { addExample(); }); });
    connect(m_editItem, &QAction::triggered, this, [this] { command([this] { editExample(); }); });
    connect(m_deleteItem, &QAction::triggered, this,
            [this] { command([this] { deleteExample(); }); });
    connect(m_deeperBranchItem, &QAction::triggered, this,
            [this] { command([this] { openBranch(); }); });
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(top, &QAction::triggered, this, [this] { m_main.closeBranches(); });
}

bool BranchWindow::command(const std::function<void()>& fn) { return m_main.command(fn); }

bool BranchWindow::runActive() const { return m_main.runActive(); }

// Rows give an answer only while a run is active, so this follows the same test as runActive().
bool BranchWindow::rowsAnswer() const { return m_main.runActive(); }

void BranchWindow::initForm(QWidget* opener, RecNo branchExample, RecNo owner) {
    m_opener = opener;
    m_branchExample = branchExample;
    m_owner = owner;
}

void BranchWindow::initGrid() {
    keydb::KeyDatabase* db = m_main.database();
    if (db == nullptr) return;
    // busy lives to the end of the function, so it spans both the opening of the list and its
    // display in the panel.
    const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
    m_examples->show(keydb::openBranchList(*db, m_branchExample));
}

void BranchWindow::fillGrid() { m_examples->fillGrid(); }

void BranchWindow::initFormGrid() {
    m_examples->reload();
    initGrid();
}

void BranchWindow::enableClearAndSkip() {
    m_examples->clearButton()->setEnabled(true);
    m_examples->skipButton()->setEnabled(true);
}

void BranchWindow::pickExample() { m_examples->pickExample(); }

void BranchWindow::pickRow(int row) { m_examples->pickRow(row); }

void BranchWindow::answer(const Example& e) {
    // The answer is marked in the main window first; closeBranches() then closes the branch
    // windows, this one among them.
    m_main.markDB(e.subno, e.recno);
    m_main.closeBranches();
}

// Clearing and skipping go by m_owner, the number received in initForm(), not by the example whose
// branch is shown here.
void BranchWindow::clearQuestion() { m_main.doClear(m_owner); }

void BranchWindow::skipQuestion() { m_main.doSkip(m_owner); }

void BranchWindow::openBranch() {
    const auto e = m_examples->current();
    if (!e) return;
    // Passing this as the opener lets the deeper window refresh this one's grid after an example
    // is added there.
    m_main.openBranchWindow(this, kBranchFromBranch, *e);
}

void BranchWindow::menuDropDown() {
    const bool haveExamples = m_examples->hasRows();
    const bool editable = !m_main.keyReadOnly();
    // The Add action is not kept in a member but found by its object name; if the names here and
    // in buildMenu() differ, its state silently stops being updated.
    if (auto* add = findChild<QAction*>("mBAdd")) add->setEnabled(editable);
    m_editItem->setEnabled(haveExamples && editable);
    m_deleteItem->setEnabled(haveExamples && editable);
    m_deeperBranchItem->setEnabled(haveExamples);
}

void BranchWindow::addExample() {
    if (m_main.database() == nullptr) return;
    ExampleEntryContext c;
    c.mode = ExampleEntryContext::Mode::BranchAdd;
    // The opening window's example now leads into a branch.
    c.refreshParentWindow = [opener = m_opener] {
        // The opener is either the main window or another Branch window, so both casts are tried.
        // A destroyed opener reads as null and both fail; a closed Branch window is skipped
        // because its list is closed too.
        if (auto* m = qobject_cast<MainWindow*>(opener.data())) m->fillGrid();
        if (auto* b = qobject_cast<BranchWindow*>(opener.data()); b && !b->isClosed()) {
            b->fillGrid();
        }
    };
    // The entry form may call back after this window has gone, hence the QPointer and the
    // isClosed() test instead of a bare this.
    c.refreshAsker = [w = QPointer<BranchWindow>(this)] {
        if (w && !w->isClosed()) w->initFormGrid();
    };
    // parent and lnkno both get m_branchExample, the same number initGrid() opens its list with;
    // the owner is passed on unchanged.
    c.parent = m_branchExample;
    c.owner = m_owner;
    c.lnkno = m_branchExample;
    (new ExampleEntry(m_main, this))->startForm(std::move(c));
}

void BranchWindow::editExample() {
    const auto e = m_examples->current();
    if (!e || m_main.database() == nullptr) return;
    ExampleEntryContext c;
    c.mode = ExampleEntryContext::Mode::Edit;
    c.refreshAsker = [w = QPointer<BranchWindow>(this)] {
        if (w && !w->isClosed()) w->initFormGrid();
    };
    c.editing = e->recno;
    c.picture = m_examples->currentPicture();
    auto* dialog = new ExampleEntry(m_main, this);
    dialog->startForm(std::move(c));
    dialog->setText(e->text);
}

void BranchWindow::deleteExample() {
    keydb::KeyDatabase* db = m_main.database();
    const auto e = m_examples->current();
    if (!e || db == nullptr) return;
    if (!m_main.prompter().confirm(this, std::string(keydb::kConfirmDeleteExample),
                                   std::string(keydb::kDeleteBoxTitle))) {
        return;
    }
    const keydb::DeleteCounts removed = keydb::deleteExample(*db, e->recno);
    // The panel reloads its rows before the main window receives the removal counts.
    initFormGrid();
    m_main.delSub(removed);
}

void BranchWindow::closeEvent(QCloseEvent* event) {
    // Set first, so that the entry forms' refresh callbacks leave this window alone from here on.
    m_closed = true;
    m_examples->closeList();
    event->accept();
    // Only a window that was active hands activation on; closing one in the background must not
    // pull focus from where the user is working.
    if (isActiveWindow()) m_main.activateAfterBranchClosed();
}

void BranchWindow::placeFrameAt(QPoint at) {
    m_framePlace = at;
    // Gives each placing its full number of checks; a count left from an earlier one could stop
    // the timer at its first tick.
    m_frameChecks = 0;
    move(at);
}

void BranchWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window can be shown again, for example when restored. Once its frame has been placed,
    // m_framePlace is empty and the window stays where the user put it.
    if (m_framePlace) m_frameTimer.start();
}

void BranchWindow::checkFramePlace() {
    // Without a frame yet (or none at all, without a window manager) the
    // place asked for stands; a window manager frames a window within a
    // moment of showing it, or not at all.
    const QRect frame = frameGeometry();
    // The count rises only while a place is pending and the window is visible. With a limit of n
    // checks, tick n + 1 stops the timer.
    if (!m_framePlace || !isVisible() || ++m_frameChecks > kFrameChecks) {
        m_frameTimer.stop();
        return;
    }
    // Equal rectangles mean no frame has been added yet, so the timer keeps running and the next
    // tick looks again.
    if (frame == geometry()) return;
    m_frameTimer.stop();
    const QPoint at = *m_framePlace;
    m_framePlace.reset();
    // move() positions the frame's corner. If 300, 300 was asked for and the frame ended up at
    // 300, 272, this second move brings it to 300, 300.
    if (frame.topLeft() != at) move(at);
}

void BranchWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and the keypad's Enter both pick the current example, and neither is passed on to
        // the base class.
        command([this] { pickExample(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace tarsel::ui
