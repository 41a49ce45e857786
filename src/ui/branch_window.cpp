#include "ui/branch_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include "keydb/record_list.h"
#include "keydb/stored_queries.h"
#include "media/busy_pointer.h"
#include "ui/access_keys.h"
#include "ui/example_list.h"
#include "ui/fit_text.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr int kClientWidth = 4995;
constexpr int kClientHeight = 5055;
// A deeper Branch window opens 300 twips right of and below this one.
constexpr QPoint kBranchFromBranch(300, 300);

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

QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* l = place<QLabel>(parent, name, left, top, 135, 195);
    fitCaption(l, caption);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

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
    preferButtons(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    m_examples->setupGrid();
    m_examples->reset();
    m_examples->fill(false, false);
}

BranchWindow::~BranchWindow() { m_examples->closeList(); }

void BranchWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(Twips::size(kClientWidth, kClientHeight));
    setCentralWidget(client);

    m_grid = place<PagedGrid>(client, "Grid1", 240, 120, 4425, 4320);
    m_scroll = place<QScrollBar>(client, "VScroll1", 4640, 120, 255, 4320);
    label(client, "Label4", "A", 60, 120);
    label(client, "Label5", "B", 60, 1560);
    label(client, "Label6", "C", 60, 3000);
    m_command3[0] = button(client, "Command3(0)", "&A", 2400, 4500, 375, 375);
    m_command3[1] = button(client, "Command3(1)", "&B", 2820, 4500, 375, 375);
    m_command3[2] = button(client, "Command3(2)", "&C", 3240, 4500, 375, 375);
    m_command3[3] = button(client, "Command3(3)", "&?", 3660, 4500, 375, 375);
    m_command3[4] = button(client, "Command3(4)", "S&kip", 4080, 4500, 555, 375);
    m_picture1 = place<QLabel>(client, "Picture1", 0, 0, 1215, 1215);
    m_picture1->setStyleSheet("background: white");
    m_picture1->hide();

    // Tab order: grid 0, scroll bar 1, Skip 3, A 4, B 5, C 6, ? 7.
    QWidget* order[] = {m_grid,        m_scroll,      m_command3[4], m_command3[0],
                        m_command3[1], m_command3[2], m_command3[3]};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    m_examples = std::make_unique<ExampleList>(
        m_grid, m_scroll, std::array<QPushButton*, 3>{m_command3[0], m_command3[1], m_command3[2]},
        m_picture1);

    connectExampleControls(this, *m_examples, m_grid, m_command3,
                           {.command = [this](const auto& fn) { return command(fn); },
                            .pickRow = [this](int row) { pickRow(row); },
                            .clear = [this] { m_main.doClear(m_sn); },
                            .skip = [this] { m_main.doSkip(m_sn); },
                            .pickExample = [this] { pickExample(); },
                            .openBranch = [this] { openBranch(); },
                            .runActive = [this] { return m_main.runActive(); },
                            .fillGrid = [this] { fillGrid(); }});
}

void BranchWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setNativeMenuBar(false);
    m_mBranch = new QMenu("&Branch", this);
    m_mBranch->setObjectName("mBranch");
    m_mBranch->menuAction()->setObjectName("mBranch");
    bar->addMenu(m_mBranch);
    auto item = [this](const char* name, const char* caption) {
        QAction* a = m_mBranch->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    item("mBAdd", "&Add");
    m_mBEdit = item("mBEdit", "&Edit");
    m_mBDelete = item("mBDelete", "&Delete");
    m_mBBranch = item("mBBranch", "&Branch");
    QAction* close = item("mBClose", "&Close");
    QAction* top = item("mBTop", "&Top");
    connect(m_mBranch, &QMenu::aboutToShow, this, &BranchWindow::menuDropDown);
    // Adding, editing and deleting branch examples come with the Example
    // Entry dialog.
    connect(m_mBBranch, &QAction::triggered, this, [this] { command([this] { openBranch(); }); });
    connect(close, &QAction::triggered, this, &QWidget::close);
    connect(top, &QAction::triggered, this, [this] { m_main.closeBranches(); });
}

bool BranchWindow::command(const std::function<void()>& fn) { return m_main.command(fn); }

void BranchWindow::initForm(QWidget* xF, RecNo rn, RecNo sn) {
    m_opener = xF;
    m_rn = rn;
    m_sn = sn;
}

void BranchWindow::initGrid() {
    keydb::KeyDatabase* db = m_main.database();
    if (db == nullptr) return;
    media::toggleBusy();
    m_examples->setList(
        keydb::RecordList::openSelect(*db, "subi", "recno",
                                      "select * from subi where lnkno = ? order by text collate " +
                                          std::string(keydb::kTextCollation) + ", recno",
                                      {m_rn}));
    m_examples->reset();
    const bool haveExamples = m_examples->paged().maximum() >= 0;
    m_grid->setEnabled(haveExamples);
    m_scroll->setEnabled(haveExamples);
    fillGrid();
    media::toggleBusy();
}

void BranchWindow::fillGrid() { m_examples->fill(m_main.runActive(), m_main.runActive()); }

void BranchWindow::initFormGrid() {
    m_examples->paged().clearTopMark();
    if (keydb::RecordList* list = m_examples->list()) list->requery();
    m_examples->paged().resetPaging();
    initGrid();
}

void BranchWindow::enableClearAndSkip() {
    m_command3[3]->setEnabled(true);
    m_command3[4]->setEnabled(true);
}

void BranchWindow::pickExample() {
    const bool onExample = m_examples->currentRowShowsRecord();
    m_examples->paged().gridClickSync();
    media::toggleBusy();
    media::letPendingEventsThrough();
    if (m_main.runActive() && m_examples->hasRows() && onExample) {
        if (const auto e = m_examples->current()) {
            if (e->lnkgo > 0) {
                openBranch();
            } else {
                m_main.markDB(e->subno, e->recno);
                m_main.closeBranches();
            }
        }
    }
    media::letPendingEventsThrough();
    media::toggleBusy();
}

void BranchWindow::pickRow(int row) {
    m_grid->setCurrentCell(row, 0);
    pickExample();
}

void BranchWindow::openBranch() {
    const auto e = m_examples->current();
    if (!e) return;
    m_main.openBranchWindow(this, kBranchFromBranch, *e);
}

void BranchWindow::menuDropDown() {
    const bool haveExamples = m_examples->paged().maximum() >= 0;
    m_mBEdit->setEnabled(haveExamples);
    m_mBDelete->setEnabled(haveExamples);
    m_mBBranch->setEnabled(haveExamples);
}

void BranchWindow::closeEvent(QCloseEvent* event) {
    m_closed = true;
    m_examples->closeList();
    event->accept();
    if (isActiveWindow()) m_main.activateAfterBranchClosed();
}

void BranchWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        command([this] { pickExample(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace tarsel::ui
