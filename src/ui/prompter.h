// The message-box seam: every message and question a window shows goes
// through a Prompter, so tests can install one that records the boxes and
// answers them.
//
// The Prompter is also where the settings file shows its messages. The
// program uses QtPrompter (real message boxes, parented to the active window,
// or to the main window when none is active); whoever installs a Prompter
// owns it.
#pragma once

#include <string>

class QWidget;

#include "settings/settings_file.h"

namespace tarsel::ui {

class Prompter : public settings::SettingsMessages {
public:
    // `owner` is the window the box belongs to: it stands over it, and the
    // owner is the active window again after it. A dialog passes itself, so
    // closing its box cannot activate another window (which would close the
    // dialog). nullptr: the active window, or else the main window.
    //
    // A message box with one OK button.
    virtual void message(QWidget* owner, const std::string& text, const std::string& title) = 0;
    // A box with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* owner, const std::string& text, const std::string& title) = 0;
    // A longer text the user may want to keep (an import's report), in a
    // window whose text can be selected and copied, closed with OK. By
    // default a message box.
    virtual void report(QWidget* owner, const std::string& text, const std::string& title) {
        message(owner, text, title);
    }

    // The same, belonging to the active window.
    void message(const std::string& text, const std::string& title) {
        message(nullptr, text, title);
    }
    bool confirm(const std::string& text, const std::string& title) {
        return confirm(nullptr, text, title);
    }
    void report(const std::string& text, const std::string& title) { report(nullptr, text, title); }

    void showMessage(const std::string& text, const std::string& title) override {
        message(nullptr, text, title);
    }
};

class QtPrompter : public Prompter {
public:
    using Prompter::confirm;
    using Prompter::message;
    using Prompter::report;
    void message(QWidget* owner, const std::string& text, const std::string& title) override;
    bool confirm(QWidget* owner, const std::string& text, const std::string& title) override;
    void report(QWidget* owner, const std::string& text, const std::string& title) override;

    // The window a box stands over when no window is active; borrowed, and
    // it must outlive the prompter's use.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

private:
    QWidget* m_mainWindow = nullptr;
};

// After a box or dialog of owner has closed: owner, if still shown, becomes
// the active window again, whether or not a window manager would see to it
// (without one, the keys would go to no window).
void reactivate(QWidget* owner);

}  // namespace tarsel::ui
