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
    // A message box with one OK button.
    virtual void message(const std::string& text, const std::string& title) = 0;
    // A box with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& text, const std::string& title) = 0;
    // A longer text the user may want to keep (an import's report), in a
    // window whose text can be selected and copied, closed with OK. By
    // default a message box.
    virtual void report(const std::string& text, const std::string& title) { message(text, title); }

    void showMessage(const std::string& text, const std::string& title) override {
        message(text, title);
    }
};

class QtPrompter : public Prompter {
public:
    void message(const std::string& text, const std::string& title) override;
    bool confirm(const std::string& text, const std::string& title) override;
    void report(const std::string& text, const std::string& title) override;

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
