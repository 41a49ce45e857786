// The main window's layout, menus, load, activation and close. The run and
// the example list are in main_window_run.cpp, key files in
// main_window_files.cpp.
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>

#include "app/open_key.h"
#include "media/help_viewer.h"
#include "media/program_icon.h"
#include "settings/settings_file.h"
#include "ui/about_box.h"
#include "ui/access_keys.h"
#include "ui/branch_window.h"
#include "ui/click_shield.h"
#include "ui/command_guard.h"
#include "ui/example_panel.h"
#include "ui/file_chooser.h"
#include "ui/fit_text.h"
#include "ui/form_layout.h"
#include "ui/list_window_set.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace tarsel::ui {

namespace {

// The client area must hold everything buildControls() places, in the same units: the Best button
// ends at 4440 + 495 = 4935 across, and the lower count label at 5100 + 255 = 5355 down.
constexpr int kClientWidth = 5100;
constexpr int kClientHeight = 5445;
// The grid ends at 270 + 4420 = 4690, 10 past the left edge of the scroll bar at 4680, so the two
// overlap slightly. buttonsTop is the top of Start and Best in buildControls(); change them
// together to keep one row.
constexpr ExamplePanelLayout kExamplePanel = {.gridLeft = 270,
                                              .gridWidth = 4420,
                                              .scrollLeft = 4680,
                                              .top = 480,
                                              .buttonsLeft = 2220,
                                              .buttonsTop = 4860,
                                              .skipWidth = 495};

}  // namespace

// Settings are not read here; load() does that. buildControls() creates m_examples and
// buildMenus() creates m_examplesMenu, so both must run before the hasRows() line that uses the
// two.
MainWindow::MainWindow(settings::SettingsFile& settings, Prompter& prompter, FileChooser& chooser,
                       QWidget* parent)
    : QMainWindow(parent), m_settings(settings), m_prompter(prompter), m_chooser(chooser) {
    setObjectName("Form1");
    setWindowTitle(kCaption);
    setWindowIcon(media::programIcon());
    // A fixed dialog frame: no resizing, no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    m_clickShield = new ClickShield(this);
    m_listWindows = new ListWindowSet(*this);
    buildControls();
    buildMenus();
    preferButtons(this);
    // With interval 0 the timer fires whenever the event loop has worked off its waiting events,
    // so writing uses idle time. It is only prepared here, not started; closeKey() stops it before
    // the key goes.
    m_writeBehind = new QTimer(this);
    m_writeBehind->setInterval(0);
    connect(m_writeBehind, &QTimer::timeout, this, &MainWindow::writeBehind);
    // The window's size follows its layout's size hint, and so the fixed client widget plus the
    // menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Load, first steps: the example list is set up and empty.
    m_examplesMenu->menuAction()->setEnabled(m_examples->hasRows());

    // The application context lets the help key work from the program's other windows too. The
    // file is the one load() associated; while there is none the key does nothing.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::ApplicationShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        const QString file = media::HelpViewer::associatedFile();
        if (file.isEmpty()) return;
        const QString error = media::HelpViewer::showContents(file);
        if (!error.isEmpty()) m_prompter.message(error.toStdString(), "Error");
    });
}

// Whatever reads the key goes before m_key.reset(). Left to Qt, the list windows' set, a child
// object, would be deleted only after this class's members, the key among them, were gone. A
// Branch window already deleted reads as null here, and deleting null does nothing.
MainWindow::~MainWindow() {
    for (const QPointer<BranchWindow>& b : m_branches) delete b.data();
    // The list windows borrow the key's record lists.
    delete m_listWindows;
    m_listWindows = nullptr;
    m_examples->closeList();
    m_key.reset();
}

// The four numbers of each control are left, top, width and height, on the scale of kClientWidth.
void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(Twips::size(kClientWidth, kClientHeight));
    setCentralWidget(client);

    label(client, "Label1", "Title:", 240, 120, 495, 255);
    m_title = place<QLineEdit>(client, "Text1", 840, 120, 3135, 285);
    m_title->setReadOnly(true);
    // A disabled box takes no focus, so Tab passes over it although it is in the tab chain below.
    m_title->setEnabled(false);
    // Display only, but as readable as any text.
    QPalette readable = m_title->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    m_title->setPalette(readable);
    // A title longer than the box shows its start (the line edit would keep
    // its end in view), and the whole title is its tool tip.
    connect(m_title, &QLineEdit::textChanged, m_title, [title = m_title](const QString& text) {
        title->setCursorPosition(0);
        // Emptying the title in emptyDisplay() comes through here as well and removes the old tool
        // tip.
        title->setToolTip(text);
    });
    // ExampleHost is a private base, so the conversion has to be made here, inside the class;
    // make_unique could not make it. Through this reference the panel reports picks and runs its
    // commands.
    m_examples =
        std::make_unique<ExamplePanel>(client, kExamplePanel, static_cast<ExampleHost&>(*this));
    m_startButton = button(client, "Command1", "S&tart", 240, 4860, 735, 375);
    m_solutionCount = label(client, "Label2", "", 1020, 4860, 990, 255);
    m_questionCount = label(client, "Label3", "", 1020, 5100, 1035, 255);
    m_bestButton = button(client, "Command2", "B&est", 4440, 4860, 495, 375);

    // Tab order 0 to 9; the labels take no focus.
    const auto b = m_examples->buttons();
    // The order follows the bottom row from left to right: Start at 240, the panel's buttons from
    // 2220, Best at 4440.
    chainTabOrder({m_examples->grid(), m_examples->scrollBar(), m_startButton, b[0], b[1], b[2],
                   b[3], b[4], m_bestButton, m_title});

    connectCommand(m_startButton, &QPushButton::clicked, &MainWindow::toggleRun);
    connectCommand(m_bestButton, &QPushButton::clicked, &MainWindow::best);
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    // Keeps the menu bar inside the window on platforms that would otherwise move it to the top of
    // the screen.
    bar->setNativeMenuBar(false);

    m_fileMenu = submenu(this, bar, nullptr, "mFile", "&File");
    m_newKeyItem = menuItem(m_fileMenu, "mFNew", "&New");
    m_openKeyItem = menuItem(m_fileMenu, "mFOpen", "&Open");
    m_importKeyItem = menuItem(m_fileMenu, "mFImport", "&Import...");
    m_closeKeyItem = menuItem(m_fileMenu, "mFClose", "&Close");
    m_utilitiesMenu = submenu(this, nullptr, m_fileMenu, "mFUtilities", "&Utilities");
    m_compactItem = menuItem(m_utilitiesMenu, "mFUCompact", "&Compact");
    m_repairItem = menuItem(m_utilitiesMenu, "mFURepair", "&Repair");
    m_exitItem = menuItem(m_fileMenu, "mFExit", "E&xit");
    // No key is open yet. fileMenuDropDown() sets this item anew at each opening of the menu,
    // while the Windows menu stays disabled until afterOpen() enables it.
    m_closeKeyItem->setEnabled(false);

    buildEditMenu(bar);

    m_examplesMenu = submenu(this, bar, nullptr, "mSpecifics", "&Examples");
    m_addExampleItem = menuItem(m_examplesMenu, "mSAdd", "&Add");
    m_editExampleItem = menuItem(m_examplesMenu, "mSEdit", "&Edit");
    m_deleteExampleItem = menuItem(m_examplesMenu, "mSDelete", "&Delete");
    m_branchItem = menuItem(m_examplesMenu, "mSBranch", "&Branch");

    m_windowsMenu = submenu(this, bar, nullptr, "mWindows", "&Windows");
    QAction* questions = menuItem(m_windowsMenu, "mWQuestions", "&Questions");
    QAction* solutions = menuItem(m_windowsMenu, "mWSolutions", "&Solutions");
    QAction* links = menuItem(m_windowsMenu, "mWLinks", "&Links");
    m_windowsMenu->menuAction()->setEnabled(false);

    QMenu* helpMenu = submenu(this, bar, nullptr, "mHelp", "&Help");
    QAction* help = menuItem(helpMenu, "mHHelp", "&Help");
    QAction* about = menuItem(helpMenu, "mHAbout", "&About Tarsel");

    // The items' states are worked out as the menu opens, so commands that change the key or the
    // examples need not keep them up to date.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MainWindow::fileMenuDropDown);
    connect(m_examplesMenu, &QMenu::aboutToShow, this, &MainWindow::examplesMenuDropDown);
    connectCommand(m_newKeyItem, &QAction::triggered, &MainWindow::newKey);
    connectCommand(m_openKeyItem, &QAction::triggered, &MainWindow::openKey);
    connectCommand(m_importKeyItem, &QAction::triggered, &MainWindow::importKey);
    connectCommand(m_closeKeyItem, &QAction::triggered, &MainWindow::closeKey);
    connectCommand(m_compactItem, &QAction::triggered, &MainWindow::compactKeyFile);
    connectCommand(m_repairItem, &QAction::triggered, &MainWindow::repairKeyFile);
    // Connected straight to close(): inside command() the depth would be above 0, and closeEvent()
    // would put the close off until the command ended.
    connect(m_exitItem, &QAction::triggered, this, &QWidget::close);
    connectCommand(m_branchItem, &QAction::triggered, &MainWindow::openBranch);
    // connectCommand() takes only member functions without arguments, so these three build their
    // command by hand, each with its own copy of `which`.
    for (auto [a, which] : {std::pair{questions, run::ListWindow::Questions},
                            std::pair{solutions, run::ListWindow::Solutions},
                            std::pair{links, run::ListWindow::Links}}) {
        connect(a, &QAction::triggered, this,
                [this, which] { command([this, which] { m_listWindows->show(which); }); });
    }
    connectCommand(m_addExampleItem, &QAction::triggered, &MainWindow::addExample);
    connectCommand(m_editExampleItem, &QAction::triggered, &MainWindow::editExample);
    connectCommand(m_deleteExampleItem, &QAction::triggered, &MainWindow::deleteExample);
    connect(help, &QAction::triggered, this, &MainWindow::showHelp);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::buildEditMenu(QMenuBar* bar) {
    m_editMenu = submenu(this, bar, nullptr, "mEdit", "E&dit");
    m_undoItem = menuItem(m_editMenu, "mEUndo", "&Undo");
    m_redoItem = menuItem(m_editMenu, "mERedo", "&Redo");
    m_undoItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redoItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // The application context makes the keys work in the list and Branch windows too. A disabled
    // action ignores its shortcut, so both keys are dead until updateEditItems() enables the
    // items.
    for (QAction* a : {m_undoItem, m_redoItem}) {
        a->setShortcutContext(Qt::ApplicationShortcut);
        a->setEnabled(false);
    }
    connectCommand(m_undoItem, &QAction::triggered, &MainWindow::undoStep);
    connectCommand(m_redoItem, &QAction::triggered, &MainWindow::redoStep);
}

bool MainWindow::command(const std::function<void()>& fn) {
    // A command that begins here is not running inside another one, so no
    // window it could delete is still handling an event.
    if (m_commandDepth == 0) deleteClosedBranches();
    // Commands nest when one lets events through that start another: the depth goes 0, 1, 2, 1, 0,
    // and only the return to 0 acts on a waiting close. A failure comes back from runCommand() as
    // false, so the count is still lowered.
    ++m_commandDepth;
    const bool ok = runCommand(m_prompter, fn);
    --m_commandDepth;
    if (m_commandDepth == 0 && m_closePending) {
        // Cleared before close(), because closeEvent() runs closeKey() through command() again.
        // With the flag still set, the end of that inner command would call close() a second time.
        m_closePending = false;
        close();
    }
    return ok;
}

void MainWindow::load() {
    if (!m_settings.read()) return;
    // Done before the position is read, so help works even when the stored position cannot be
    // used.
    media::HelpViewer::associate(QString::fromStdString(m_settings.getVar("tarselDir")) +
                                 "/tarsel.hlp");
    // The window moves only when both numbers are there; with SpecTop good and SpecLeft not, it
    // stays where it was.
    const auto top = m_settings.checkedNumber("SpecTop");
    if (!top) return;
    const auto left = m_settings.checkedNumber("SpecLeft");
    if (!left) return;
    placeAt(this, {*top, *left});
}

// One key is open at a time, so New, Open and Import exclude Close. The utilities, which work on a
// file chosen by the user, are also held back while a key is open.
void MainWindow::fileMenuDropDown() {
    if (keyOpen()) {
        m_closeKeyItem->setEnabled(true);
        m_newKeyItem->setEnabled(false);
        m_openKeyItem->setEnabled(false);
        m_importKeyItem->setEnabled(false);
        m_utilitiesMenu->menuAction()->setEnabled(false);
        // A run has to be stopped before Close is offered. closeKey() still handles an active run,
        // since closing the window reaches it without this menu.
        if (runActive()) m_closeKeyItem->setEnabled(false);
    } else {
        m_closeKeyItem->setEnabled(false);
        m_newKeyItem->setEnabled(true);
        m_openKeyItem->setEnabled(true);
        m_importKeyItem->setEnabled(true);
        m_utilitiesMenu->menuAction()->setEnabled(true);
    }
    m_exitItem->setEnabled(true);
}

// Add needs no rows, so a record without examples can get its first. Branch changes nothing in the
// key and needs only a row: in a read-only key with examples it is the one item enabled.
void MainWindow::examplesMenuDropDown() {
    const bool haveExamples = m_examples->hasRows();
    const bool editable = !keyReadOnly();
    m_addExampleItem->setEnabled(editable);
    m_editExampleItem->setEnabled(haveExamples && editable);
    m_deleteExampleItem->setEnabled(haveExamples && editable);
    m_branchItem->setEnabled(haveExamples);
}

void MainWindow::showHelp() {
    const QString path = QString::fromStdString(m_settings.getVar("tarselDir")) + "/tarsel.hlp";
    const QString error = media::HelpViewer::showContents(path);
    if (!error.isEmpty()) m_prompter.message(error.toStdString(), "Error");
}

void MainWindow::showAbout() {
    // The pointer turns null when the box is deleted, so a new one is made only then; otherwise
    // the existing box is shown again.
    if (m_about.isNull()) m_about = new AboutBox(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes on losing activation as well as on gaining it; the test keeps Branch windows
    // open when the main window is the one being left.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) closeBranches();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    bool taken = false;
    // A typed number is offered the key first, so that Enter finishes the number instead of
    // picking the current row.
    command([&] { taken = takeTypedValue(*event); });
    if (taken) return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        command([this] { pickExample(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A close from the window system can arrive while a command lets pending
    // events through; closing the key there would pull it from under that
    // command. The exit sequence runs once the command has ended.
    if (m_commandDepth > 0) {
        m_closePending = true;
        event->ignore();
        return;
    }
    // The exit sequence: close the key, then unload (store the position and
    // write the settings file when something changed).
    if (!m_unloaded) {
        // The result is not used: when closeKey() fails, the error is shown and the exit goes on.
        // Going through command() also raises the depth, so another close arriving meanwhile is
        // put off.
        command([this] { closeKey(); });
        unload();
    }
    event->accept();
}

void MainWindow::unload() {
    // From here on a further close event is simply accepted, without closing the key or storing
    // the position again.
    m_unloaded = true;
    if (m_about) m_about->close();
    if (QWidget* help = media::HelpViewer::window()) delete help;
    // Read while the window still stands where the user left it, and stored under the two names
    // load() reads at the next start.
    const settings::TwipsPosition at = twipsPositionOf(this);
    m_settings.setVar("SpecTop", at.top);
    m_settings.setVar("SpecLeft", at.left);
    m_settings.writeIfModified();
}

}  // namespace tarsel::ui
