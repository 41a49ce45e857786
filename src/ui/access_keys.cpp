/*
 * Filters shortcut events sent to a window's buttons and menu bar. When Qt reports a key as
 * ambiguous, the filter clicks the matching button itself; with no usable button the event goes on
 * to its receiver.
 */
#include "ui/access_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcutEvent>

namespace tarsel::ui {

namespace {

class ButtonsFirst : public QObject {
public:
    explicit ButtonsFirst(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return QObject::eventFilter(watched, event);
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (!shortcut->isAmbiguous()) return false;
        // The search runs at each event, so the buttons' present captions and enabled states
        // count, not those at installation.
        for (QAbstractButton* b : m_window->findChildren<QAbstractButton*>()) {
            // Branch windows are children of the main window: only this
            // window's own buttons count.
            if (b->window() != m_window || !b->isEnabled() || !b->isVisible()) continue;
            if (QKeySequence::mnemonic(b->text()) != shortcut->key()) continue;
            // What an unambiguous access key does to a button.
            b->setFocus(Qt::ShortcutFocusReason);
            b->animateClick();
            return true;
        }
        return false;
    }

private:
    QWidget* m_window;
};

}  // namespace

// Call this after the controls are built: buttons added later get no filter. The filter is a child
// of window and is deleted with it.
void preferButtons(QWidget* window) {
    auto* filter = new ButtonsFirst(window);
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() == window) b->installEventFilter(filter);
    }
    if (auto* main = qobject_cast<QMainWindow*>(window))
        main->menuBar()->installEventFilter(filter);
}

}  // namespace tarsel::ui
