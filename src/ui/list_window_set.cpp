/*
 * Keeps at most one usable window of each kind and lets the layout rules decide whether a request
 * opens, restores or raises it. Lookups by kind go through window(), which hides a window that has
 * been closed but not yet deleted, so opening it again builds a new one. The slots are QPointers
 * and become null when Qt deletes their window. loadWindow() is the one place that creates windows
 * and connects their signals.
 */
#include "ui/list_window_set.h"

#include <QAction>

#include "media/busy_pointer.h"
#include "settings/window_layout.h"
#include "ui/links_window.h"
#include "ui/main_window.h"
#include "ui/title_list_window.h"

namespace tarsel::ui {

using Which = run::ListWindow;

namespace {

// closeAll() and setRunActive() go through the windows in this order too. Questions is shown last
// and so normally ends up in front.
constexpr std::array<Which, 3> kReopenOrder = {Which::Links, Which::Solutions, Which::Questions};

}  // namespace

ListWindowSet::ListWindowSet(MainWindow& main) : QObject(&main), m_main(main) {}

ListWindowSet::~ListWindowSet() {
    // The windows have no Qt parent, so they are deleted here. Deleting does not run closeEvent(),
    // so no close rule is applied; closeAll() is the way that applies it.
    for (QPointer<ui::ListWindow>& w : m_windows) delete w.data();
}

// The enum values serve directly as indexes into m_windows.
std::size_t ListWindowSet::index(Which which) { return static_cast<std::size_t>(which); }

const settings::ListWindowKeys& ListWindowSet::keysOf(Which which) {
    switch (which) {
        case Which::Links:
            return settings::kLinksWindowKeys;
        case Which::Solutions:
            return settings::kSolutionsWindowKeys;
        case Which::Questions:
            break;
    }
    return settings::kQuestionsWindowKeys;
}

ui::ListWindow* ListWindowSet::window(Which which) const {
    ui::ListWindow* w = m_windows[index(which)].data();
    return w != nullptr && !w->isUnloaded() ? w : nullptr;
}

TitleListWindow* ListWindowSet::questions() const {
    // The cast is not checked at run time. It relies on loadWindow() putting the matching class
    // into each slot.
    return static_cast<TitleListWindow*>(window(Which::Questions));
}
TitleListWindow* ListWindowSet::solutions() const {
    return static_cast<TitleListWindow*>(window(Which::Solutions));
}
LinksWindow* ListWindowSet::links() const {
    return static_cast<LinksWindow*>(window(Which::Links));
}

ui::ListWindow* ListWindowSet::loadWindow(Which which) {
    if (ui::ListWindow* w = window(which)) return w;
    // Without an open key there are no lists to show, so callers must expect null.
    if (!m_main.keyOpen()) return nullptr;
    ui::ListWindow* w = nullptr;
    switch (which) {
        case Which::Links:
            w = new LinksWindow(m_main, m_main.linkList());
            break;
        case Which::Solutions:
            w = new SolutionsWindow(m_main, m_main.solutionList());
            break;
        case Which::Questions:
            w = new QuestionsWindow(m_main, m_main.questionList());
            break;
    }
    // Stored before load(), so a lookup made while the window is loading finds it and does not
    // build a second one.
    m_windows[index(which)] = w;
    // A window the user closed goes once its close has been handled.
    connect(w, &ui::ListWindow::unloaded, w, &QObject::deleteLater);
    connect(w, &ui::ListWindow::showMainWindowRequested, this, &ListWindowSet::showMainWindow);
    static constexpr std::pair<const char*, Which> kItems[] = {
        {"mWQuestions", Which::Questions},
        {"mWSolutions", Which::Solutions},
        {"mWLinks", Which::Links},
    };
    for (auto [name, target] : kItems) {
        // A window has no item for its own kind: Links offers only Solutions and Questions, so
        // "mWLinks" gives null there and is passed over.
        if (QAction* a = w->windowItem(name)) {
            connect(a, &QAction::triggered, this,
                    [this, target] { m_main.command([this, target] { show(target); }); });
        }
    }
    w->load();
    return w;
}

void ListWindowSet::toFront(ui::ListWindow* w) {
    // raise() changes only the stacking order; activateWindow() asks for the keyboard focus as
    // well.
    w->raise();
    w->activateWindow();
}

void ListWindowSet::show(Which which) {
    settings::WindowLayout layout(m_main.settings());
    switch (layout.showRule(keysOf(which))) {
        case settings::ShowAction::Nothing:
            return;
        case settings::ShowAction::BringToFront:
        case settings::ShowAction::Load:
            // One branch serves both actions, because loadWindow() returns the window that is
            // already open or else makes it.
            if (ui::ListWindow* w = loadWindow(which)) {
                w->show();
                toFront(w);
            }
            return;
        case settings::ShowAction::Restore:
            if (ui::ListWindow* w = loadWindow(which)) {
                w->showNormal();
                toFront(w);
            }
            return;
    }
}

void ListWindowSet::showMainWindow() {
    // raise() alone would leave a minimized window minimized.
    m_main.showNormal();
    m_main.raise();
    m_main.activateWindow();
}

void ListWindowSet::reopen() {
    const settings::WindowLayout layout(m_main.settings());
    for (Which which : kReopenOrder) {
        switch (layout.reopenRule(keysOf(which))) {
            case settings::ReopenAction::Show:
                // toFront() is left out, so reopening does not ask for the focus explicitly.
                if (ui::ListWindow* w = loadWindow(which)) w->show();
                break;
            case settings::ReopenAction::ShowMinimized:
                if (ui::ListWindow* w = loadWindow(which)) w->showMinimized();
                break;
            case settings::ReopenAction::LeaveClosed:
                break;
        }
        media::letPendingEventsThrough();
    }
}

void ListWindowSet::refill(const std::vector<Which>& which) {
    for (Which w : which) {
        // Kinds that are not open are skipped; they are filled from their list when they are next
        // loaded.
        if (ui::ListWindow* shown = window(w)) shown->fillGrid();
    }
}

void ListWindowSet::closeAll() {
    for (Which which : kReopenOrder) {
        QPointer<ui::ListWindow>& w = m_windows[index(which)];
        // The slot is read directly, not through window(), so a window the user closed a moment
        // ago and that still awaits deletion is removed too. For that one unload() returns at
        // once.
        if (w.isNull()) continue;
        w->unload();
        // The windows hold plain pointers to lists owned by the key, so they must not linger until
        // the event loop runs. Deleting now also discards the deferred deletion that unloaded()
        // asked for.
        delete w.data();
        w = nullptr;
    }
}

void ListWindowSet::setRunActive(bool active) {
    for (Which which : kReopenOrder) {
        if (ui::ListWindow* w = window(which)) w->setRunActive(active);
    }
}

void ListWindowSet::linksChanged() {
    if (LinksWindow* w = links()) w->linksChanged();
}

}  // namespace tarsel::ui
