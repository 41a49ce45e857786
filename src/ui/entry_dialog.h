// What the three entry dialogs (Title Entry, Example Entry, Link Solution to
// Questions) share: a fixed frame without control menu, minimize or maximize
// button; modeless; created afresh at each opening and deleted when it
// closes, so nothing survives from one opening to the next; placed from its
// position keys when it is loaded and storing its position whenever it
// closes; Escape cancels.
//
// A dialog closes without saving as soon as another window of the program
// becomes the active window. A message box or file dialog opened from the
// dialog (any modal window, or a window that belongs to the dialog) does not
// count. Switching to another program does not count either: only a window
// of this program taking over closes the dialog.
//
// The dialog borrows the main window and the window that asked for it (the
// "asker", which becomes the active window again after the dialog closes).
// The asker owns the dialog: when the program closes or hides the asker, the
// dialog is cancelled first.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "settings/window_layout.h"

class QMenuBar;
class QWindow;

namespace tarsel::ui {

class MainWindow;

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    EntryDialog(MainWindow& main, QWidget* asker, const char* name, const char* caption,
                int clientWidth, int clientHeight, settings::PositionKeys keys,
                bool withMenuBar = false);
    ~EntryDialog() override;

    // Cancel (and Escape, and deactivation): the dialog's own clean-up, then
    // close. Writes nothing to the key.
    void cancel();
    void reject() override { cancel(); }

    bool isFinished() const { return m_finished; }

protected:
    QWidget* client() const { return m_client; }
    QMenuBar* menuBar() const { return m_menuBar; }
    MainWindow& main() const { return m_main; }
    QWidget* asker() const { return m_asker.data(); }

    // Place on load: at the stored position (a value that is not a number
    // leaves the dialog where it is).
    void placeFromSettings();
    // Shows the dialog as the active window.
    void showActive();
    // Closes the dialog; the asker becomes the active window again, unless
    // another window took the activation. Safe to call more than once.
    void finish();
    // Runs fn as a main-window command, then closes the dialog whatever
    // happened: a failure has been shown in the "Error" box and nothing was
    // saved.
    void finishAfter(const std::function<void()>& fn);
    // The dialog's clean-up on Cancel and deactivation.
    virtual void cancelled() {}

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusWindowChanged(QWindow* window);
    bool ownsWindow(QWindow* window) const;

    MainWindow& m_main;
    QPointer<QWidget> m_asker;
    settings::PositionKeys m_keys;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
    bool m_finished = false;
    bool m_armed = false;  // it has been the active window
    bool m_reactivateAsker = true;
    bool m_positionStored = false;
};

}  // namespace tarsel::ui
