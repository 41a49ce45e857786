/*
 * Builds a fixed-size window from a ListWindowDesign and takes it through its life. The
 * constructor makes the controls and menus, load() fills and places the window, and closeEvent()
 * applies the close rule and emits unloaded(). The constructor calls no subclass hook, since a
 * virtual call there would not reach the subclass. m_unloading marks a close that the program
 * began and m_unloaded one that has been handled; with either set, changeEvent() and showEvent()
 * no longer touch the settings.
 */
#include "ui/list_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

#include "settings/settings_file.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace tarsel::ui {

namespace {

template <typename W>
W* placeControl(QWidget* parent, const ListControl& c) {
    return place<W>(parent, c.name, c.left, c.top, c.width, c.height);
}

}  // namespace

// The window has no Qt parent, so ListWindowSet has to delete it. CustomizeWindowHint leaves only
// the listed title bar parts, which do not include a maximize button. The design is copied because
// callers may pass a temporary, as LinksWindow does.
ListWindow::ListWindow(MainWindow& main, const ListWindowDesign& design, keydb::RecordList* list)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_main(main),
      m_design(design),
      m_list(list) {
    setObjectName(m_design.objectName);
    setWindowTitle(m_design.caption);
    setWindowIcon(main.windowIcon());
    // Qt leaves this window out when it decides whether the last window has closed and the program
    // should end.
    setAttribute(Qt::WA_QuitOnClose, false);
    buildControls();
    buildMenus();
    // The window now follows its size hint, the client's fixed size plus the menu bar, and cannot
    // be resized by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

ListWindow::~ListWindow() = default;

void ListWindow::buildControls() {
    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(Twips::size(m_design.clientWidth, m_design.clientHeight));
    setCentralWidget(client);

    for (const ListControl& h : m_design.headings) {
        label(client, h.name, h.caption, h.left, h.top, h.width, h.height);
    }
    m_grid = placeControl<PagedGrid>(client, m_design.grid);
    m_scroller = placeControl<QScrollBar>(client, m_design.scroller);
    if (m_design.scrollerFirstInTabOrder) {
        setTabOrder(m_scroller, m_grid);
    } else {
        setTabOrder(m_grid, m_scroller);
    }
    m_paged = std::make_unique<PagedList>(m_grid, m_scroller, this);
    m_paged->setList(m_list);

    connect(m_grid, &PagedGrid::cellClicked, this,
            [this] { command([this] { m_paged->gridClickSync(); }); });
    connect(m_paged.get(), &PagedList::scrolled, this,
            [this](bool moved) { command([this, moved] { scrolled(moved); }); });
}

void ListWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    // Keeps the menus inside this window on systems such as macOS that would otherwise move them
    // to a bar shared by the whole screen.
    bar->setNativeMenuBar(false);
    m_ownMenu = submenu(this, bar, nullptr, m_design.ownMenu.name, m_design.ownMenu.caption);
    for (const MenuName& m : m_design.ownItems) menuItem(m_ownMenu, m.name, m.caption);
    connect(m_ownMenu, &QMenu::aboutToShow, this, [this] { ownMenuDropDown(); });

    m_windowsMenu = submenu(this, bar, nullptr, "mWindows", "&Windows");
    QAction* examples = menuItem(m_windowsMenu, "mWExamples", "&Examples");
    connect(examples, &QAction::triggered, this, &ListWindow::showMainWindowRequested);
    for (const MenuName& m : m_design.windowItems) menuItem(m_windowsMenu, m.name, m.caption);
}

// Gives null for an unknown name. LinksWindow uses the result without a test, so its names must
// match those in its design.
QAction* ListWindow::ownItem(const char* name) const {
    for (QAction* a : m_ownMenu->actions()) {
        if (a->objectName() == QLatin1String(name)) return a;
    }
    return nullptr;
}

QAction* ListWindow::windowItem(const char* name) const {
    for (QAction* a : m_windowsMenu->actions()) {
        if (a->objectName() == QLatin1String(name)) return a;
    }
    return nullptr;
}

bool ListWindow::command(const std::function<void()>& fn) { return m_main.command(fn); }

void ListWindow::load() {
    // The grid needs its rows and columns before fillGrid() writes any cell.
    m_paged->setupGrid(m_design.rows, static_cast<int>(m_design.columnWidths.size()),
                       m_design.columnWidths);
    m_paged->resetPaging();
    fillGrid();
    place();
    // A window opened in the middle of a run has missed the set's setRunActive() call and asks for
    // the state itself.
    setRunActive(m_main.runActive());
    loaded();
}

void ListWindow::place() {
    const auto at =
        settings::WindowLayout(m_main.settings()).storedPosition(m_design.keys.position);
    if (at) placeAt(this, *at);  // not a number: the designed place
}

settings::TwipsPosition ListWindow::twipsPosition() const { return twipsPositionOf(this); }

void ListWindow::fillGrid() {
    beforeFill();
    m_paged->fill([this](int row) { writeRow(row); });
}

void ListWindow::setRunActive(bool active) {
    // The own menu only edits: never for a key opened read-only.
    m_ownMenu->menuAction()->setEnabled(!active && !m_main.keyReadOnly());
}

void ListWindow::scrolled(bool moved) {
    if (moved) fillGrid();
}

void ListWindow::unload() {
    if (m_unloaded) return;
    // Has to be set before close(), which delivers closeEvent() at once; without it the close
    // would count as the user's.
    m_unloading = true;
    close();
}

void ListWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The base class has had the event by now. State changes that come with the close must not
    // write over what the close rule stored.
    if (m_unloading || m_unloaded) return;
    if (event->type() == QEvent::WindowStateChange) {
        settings::WindowLayout layout(m_main.settings());
        if (isMinimized()) {
            layout.resizeRule(m_design.keys, settings::SizeState::Minimized);
        } else if (isMaximized()) {
            layout.resizeRule(m_design.keys, settings::SizeState::Maximized);
        } else {
            layout.resizeRule(m_design.keys, settings::SizeState::Normal);
        }
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // ActivationChange comes both when the window gains and when it loses activation; only the
        // gain refreshes the rows.
        command([this] { activated(); });
    }
}

void ListWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window shown at normal size from the start gets no state change event, so its state is
    // recorded here. A minimized one is left to changeEvent(), whose entry would otherwise be
    // replaced by Normal.
    if (m_unloading || m_unloaded || isMinimized()) return;
    settings::WindowLayout(m_main.settings())
        .resizeRule(m_design.keys, settings::SizeState::Normal);
}

void ListWindow::closeEvent(QCloseEvent* event) {
    // A further close can arrive before the deferred deletion has happened. It must not apply the
    // close rule or emit unloaded() a second time.
    if (m_unloaded) {
        event->accept();
        return;
    }
    // Every close the program did not start is the user's own close command.
    const auto reason = m_unloading ? settings::CloseReason::Program : settings::CloseReason::User;
    settings::WindowLayout(m_main.settings()).closeRule(m_design.keys, reason, twipsPosition());
    // Set before the signal, so that a slot asking isUnloaded() already gets true and the set no
    // longer hands this window out.
    m_unloaded = true;
    event->accept();
    emit unloaded();
}

}  // namespace tarsel::ui
