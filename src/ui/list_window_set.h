// The three list windows of the open key as one set: loading them on demand
// (the Windows menu items of every window), reopening them after a key is
// opened, refilling the open ones after a run step, disabling their own menus
// during a run, and unloading them when the key is closed. Which of them
// counts as open is read from its state key (QuestWindow, SolutWindow,
// LinkWindow), never from the window.
//
// The set owns the windows it loaded; a window the user closes is deleted
// once its close has been handled. It borrows the main window, whose open key
// supplies the record lists.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <vector>

#include "run/run_session.h"

namespace tarsel::settings {
struct ListWindowKeys;
}

namespace tarsel::ui {

class ListWindow;
class LinksWindow;
class MainWindow;
class TitleListWindow;

class ListWindowSet : public QObject {
    Q_OBJECT
public:
    explicit ListWindowSet(MainWindow& main);
    ~ListWindowSet() override;

    // The Windows menu item of `which`: by its state key, to the front,
    // loaded and shown, restored, or nothing.
    void show(run::ListWindow which);
    // The Examples item of a list window's Windows menu.
    void showMainWindow();
    // After a key is created or opened: Links, Solutions, Questions, each by
    // its state key shown, shown minimized or left closed, with pending
    // window events let through between them.
    void reopen();
    // Refills the loaded windows among `which`, in that order.
    void refill(const std::vector<run::ListWindow>& which);
    // Closing the key: unloads Links, Solutions, Questions, each through the
    // close rule as unloaded by the program.
    void closeAll();
    // Their own menus are disabled during a run.
    void setRunActive(bool active);
    // Links were deleted outside the Links window: it shows them again.
    void linksChanged();

    // The loaded window, or nullptr.
    ListWindow* window(run::ListWindow which) const;
    TitleListWindow* questions() const;
    TitleListWindow* solutions() const;
    LinksWindow* links() const;

private:
    static std::size_t index(run::ListWindow which);
    static const settings::ListWindowKeys& keysOf(run::ListWindow which);
    // Creates and loads the window when it is not loaded.
    ListWindow* loadWindow(run::ListWindow which);
    void toFront(ListWindow* w);

    MainWindow& m_main;
    // Indexed by run::ListWindow (Links, Solutions, Questions).
    std::array<QPointer<ListWindow>, 3> m_windows;
};

}  // namespace tarsel::ui
