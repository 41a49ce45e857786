// The main window's layout, menus, load, activation and close. The run and
// the example list are in main_window_run.cpp, key files in
// main_window_files.cpp.
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>

#include "media/help_viewer.h"
#include "media/program_icon.h"
#include "settings/settings_file.h"
#include "ui/about_box.h"
#include "ui/access_keys.h"
#include "ui/branch_window.h"
#include "ui/click_shield.h"
#include "ui/command_guard.h"
#include "ui/example_list.h"
#include "ui/file_chooser.h"
#include "ui/list_window_set.h"
#include "ui/fit_text.h"
#include "ui/open_key.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr int kClientWidth = 5100;
constexpr int kClientHeight = 5445;

template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(Twips::rect(left, top, width, height));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
    auto* b = place<QPushButton>(parent, name, left, top, width, height);
    fitCaption(b, caption);
    b->setAutoDefault(false);
    b->setEnabled(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
              int height) {
    auto* l = place<QLabel>(parent, name, left, top, width, height);
    fitCaption(l, caption);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QAction* item(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

QMenu* submenu(QWidget* owner, QMenuBar* bar, QMenu* in, const char* name, const char* caption) {
    auto* m = new QMenu(caption, owner);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    if (bar != nullptr) bar->addMenu(m);
    if (in != nullptr) in->addMenu(m);
    return m;
}

}  // namespace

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
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Load, first steps: the example list is set up and empty.
    m_examples->setupGrid();
    m_examples->reset();
    const bool haveExamples = m_examples->paged().maximum() >= 0;
    m_grid->setEnabled(haveExamples);
    m_scroll->setEnabled(haveExamples);
    m_mSpecifics->menuAction()->setEnabled(haveExamples);
    m_examples->fill(false, false);

    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::ApplicationShortcut);
    connect(help, &QShortcut::activated, this, [this] {
        const QString file = media::HelpViewer::associatedFile();
        if (file.isEmpty()) return;
        const QString error = media::HelpViewer::showContents(file);
        if (!error.isEmpty()) m_prompter.message(error.toStdString(), "Error");
    });
}

MainWindow::~MainWindow() {
    for (const QPointer<BranchWindow>& b : m_branches) delete b.data();
    // The list windows borrow the key's record lists.
    delete m_listWindows;
    m_listWindows = nullptr;
    m_examples->closeList();
    m_key.reset();
}

void MainWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(Twips::size(kClientWidth, kClientHeight));
    setCentralWidget(client);

    m_label1 = label(client, "Label1", "Title:", 240, 120, 495, 255);
    m_text1 = place<QLineEdit>(client, "Text1", 840, 120, 3135, 285);
    m_text1->setReadOnly(true);
    m_text1->setEnabled(false);
    // Display only, but as readable as any text.
    QPalette readable = m_text1->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    m_text1->setPalette(readable);
    m_grid = place<PagedGrid>(client, "Grid1", 270, 480, 4420, 4320);
    m_grid->setEnabled(false);
    m_scroll = place<QScrollBar>(client, "VScroll1", 4680, 480, 255, 4320);
    m_scroll->setEnabled(false);
    m_rowLabels[0] = label(client, "Label4", "A", 60, 480, 135, 195);
    m_rowLabels[1] = label(client, "Label5", "B", 60, 1920, 135, 195);
    m_rowLabels[2] = label(client, "Label6", "C", 60, 3360, 135, 195);
    m_command1 = button(client, "Command1", "S&tart", 240, 4860, 735, 375);
    m_label2 = label(client, "Label2", "", 1020, 4860, 990, 255);
    m_label3 = label(client, "Label3", "", 1020, 5100, 1035, 255);
    m_command3[0] = button(client, "Command3(0)", "&A", 2220, 4860, 375, 375);
    m_command3[1] = button(client, "Command3(1)", "&B", 2640, 4860, 375, 375);
    m_command3[2] = button(client, "Command3(2)", "&C", 3060, 4860, 375, 375);
    m_command3[3] = button(client, "Command3(3)", "&?", 3480, 4860, 375, 375);
    m_command3[4] = button(client, "Command3(4)", "S&kip", 3900, 4860, 495, 375);
    m_command2 = button(client, "Command2", "B&est", 4440, 4860, 495, 375);
    m_picture1 = place<QLabel>(client, "Picture1", 0, 0, 1215, 1215);
    m_picture1->setStyleSheet("background: white");
    m_picture1->hide();

    // Tab order 0 to 9; the labels take no focus.
    QWidget* order[] = {m_grid,        m_scroll,      m_command1,    m_command3[0], m_command3[1],
                        m_command3[2], m_command3[3], m_command3[4], m_command2,    m_text1};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    m_examples = std::make_unique<ExampleList>(
        m_grid, m_scroll, std::array<QPushButton*, 3>{m_command3[0], m_command3[1], m_command3[2]},
        m_picture1);

    connect(m_command1, &QPushButton::clicked, this, [this] { command([this] { toggleRun(); }); });
    connect(m_command2, &QPushButton::clicked, this, [this] { command([this] { best(); }); });
    connectExampleControls(this, *m_examples, m_grid, m_command3,
                           {.command = [this](const auto& fn) { return command(fn); },
                            .pickRow = [this](int row) { pickRow(row); },
                            .clear = [this] { doClear(m_shownRecord); },
                            .skip = [this] { doSkip(m_shownRecord); },
                            .pickExample = [this] { pickExample(); },
                            .openBranch = [this] { openBranch(); },
                            .runActive = [this] { return runActive(); },
                            .fillGrid = [this] { fillGrid(); }});
}

void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);

    m_mFile = submenu(this, bar, nullptr, "mFile", "&File");
    m_mFNew = item(m_mFile, "mFNew", "&New");
    m_mFOpen = item(m_mFile, "mFOpen", "&Open");
    m_mFClose = item(m_mFile, "mFClose", "&Close");
    m_mFUtilities = submenu(this, nullptr, m_mFile, "mFUtilities", "&Utilities");
    m_mFUCompact = item(m_mFUtilities, "mFUCompact", "&Compact");
    m_mFURepair = item(m_mFUtilities, "mFURepair", "&Repair");
    m_mFExit = item(m_mFile, "mFExit", "E&xit");
    m_mFClose->setEnabled(false);

    m_mSpecifics = submenu(this, bar, nullptr, "mSpecifics", "&Examples");
    m_mSAdd = item(m_mSpecifics, "mSAdd", "&Add");
    m_mSEdit = item(m_mSpecifics, "mSEdit", "&Edit");
    m_mSDelete = item(m_mSpecifics, "mSDelete", "&Delete");
    m_mSBranch = item(m_mSpecifics, "mSBranch", "&Branch");

    m_mWindows = submenu(this, bar, nullptr, "mWindows", "&Windows");
    QAction* questions = item(m_mWindows, "mWQuestions", "&Questions");
    QAction* solutions = item(m_mWindows, "mWSolutions", "&Solutions");
    QAction* links = item(m_mWindows, "mWLinks", "&Links");
    m_mWindows->menuAction()->setEnabled(false);

    m_mHelp = submenu(this, bar, nullptr, "mHelp", "&Help");
    QAction* help = item(m_mHelp, "mHHelp", "&Help");
    QAction* about = item(m_mHelp, "mHAbout", "&About Tarsel");

    connect(m_mFile, &QMenu::aboutToShow, this, &MainWindow::fileMenuDropDown);
    connect(m_mSpecifics, &QMenu::aboutToShow, this, &MainWindow::examplesMenuDropDown);
    connect(m_mFNew, &QAction::triggered, this, [this] { command([this] { newKey(); }); });
    connect(m_mFOpen, &QAction::triggered, this, [this] { command([this] { openKey(); }); });
    connect(m_mFClose, &QAction::triggered, this, [this] { command([this] { closeKey(); }); });
    connect(m_mFUCompact, &QAction::triggered, this,
            [this] { command([this] { compactKeyFile(); }); });
    connect(m_mFURepair, &QAction::triggered, this,
            [this] { command([this] { repairKeyFile(); }); });
    connect(m_mFExit, &QAction::triggered, this, &QWidget::close);
    connect(m_mSBranch, &QAction::triggered, this, [this] { command([this] { openBranch(); }); });
    for (auto [a, which] : {std::pair{questions, run::ListWindow::Questions},
                            std::pair{solutions, run::ListWindow::Solutions},
                            std::pair{links, run::ListWindow::Links}}) {
        connect(a, &QAction::triggered, this,
                [this, which] { command([this, which] { m_listWindows->show(which); }); });
    }
    // Adding, editing and deleting examples come with the Example Entry
    // dialog.
    connect(help, &QAction::triggered, this, &MainWindow::showHelp);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
}

bool MainWindow::command(const std::function<void()>& fn) {
    // A command that begins here is not running inside another one, so no
    // window it could delete is still handling an event.
    if (m_commandDepth == 0) deleteClosedBranches();
    ++m_commandDepth;
    const bool ok = runCommand(m_prompter, fn);
    --m_commandDepth;
    if (m_commandDepth == 0 && m_closePending) {
        m_closePending = false;
        close();
    }
    return ok;
}

void MainWindow::load() {
    if (!m_settings.read()) return;
    media::HelpViewer::associate(QString::fromStdString(m_settings.getVar("tarselDir")) +
                                 "/tarsel.hlp");
    const auto top = m_settings.checkedNumber("SpecTop");
    if (!top) return;
    const auto left = m_settings.checkedNumber("SpecLeft");
    if (!left) return;
    move(Twips::toPixelsX(static_cast<int>(*left)), Twips::toPixelsY(static_cast<int>(*top)));
}

void MainWindow::fileMenuDropDown() {
    if (keyOpen()) {
        m_mFClose->setEnabled(true);
        m_mFNew->setEnabled(false);
        m_mFOpen->setEnabled(false);
        m_mFUtilities->menuAction()->setEnabled(false);
        if (runActive()) m_mFClose->setEnabled(false);
    } else {
        m_mFClose->setEnabled(false);
        m_mFNew->setEnabled(true);
        m_mFOpen->setEnabled(true);
        m_mFUtilities->menuAction()->setEnabled(true);
    }
    m_mFExit->setEnabled(true);
}

void MainWindow::examplesMenuDropDown() {
    const bool haveExamples = m_examples->paged().maximum() >= 0;
    m_mSEdit->setEnabled(haveExamples);
    m_mSDelete->setEnabled(haveExamples);
    m_mSBranch->setEnabled(haveExamples);
}

void MainWindow::showHelp() {
    const QString path = QString::fromStdString(m_settings.getVar("tarselDir")) + "/tarsel.hlp";
    const QString error = media::HelpViewer::showContents(path);
    if (!error.isEmpty()) m_prompter.message(error.toStdString(), "Error");
}

void MainWindow::showAbout() {
    if (m_about.isNull()) m_about = new AboutBox(this);
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) closeBranches();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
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
        command([this] { closeKey(); });
        unload();
    }
    event->accept();
}

void MainWindow::unload() {
    m_unloaded = true;
    if (m_about) m_about->close();
    if (QWidget* help = media::HelpViewer::window()) delete help;
    const QPoint at = Twips::pointFromPixels(pos());
    m_settings.setVar("SpecTop", at.y());
    m_settings.setVar("SpecLeft", at.x());
    m_settings.writeIfModified();
}

}  // namespace tarsel::ui
