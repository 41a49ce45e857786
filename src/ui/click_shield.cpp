/*
 * Filters the application's mouse events so that the tail of a double-click does not reach a
 * window its first press opened. eventFilter records each press it lets through, shield() arms
 * only while that press is recent, and later presses on the armed window are swallowed until the
 * interval has run out.
 */
#include "ui/click_shield.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>

namespace tarsel::ui {

namespace {

quint64 doubleClickInterval() {
    return static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

}  // namespace

ClickShield::ClickShield(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

ClickShield::~ClickShield() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void ClickShield::shield(QWidget* window) {
    // shield() has no event to read a timestamp from, so it measures by wall clock; eventFilter
    // compares event times.
    if (!m_pressSeen || m_sincePress.elapsed() > static_cast<qint64>(doubleClickInterval())) return;
    m_shielded = window;
    m_releaseHeld = false;
}

bool ClickShield::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    // Widgets only: the window-system window passes the event on to them.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const bool onShielded = m_shielded != nullptr && widget->window() == m_shielded;

    if (type == QEvent::MouseButtonRelease) {
        // Only a release whose press was swallowed is held back.
        if (!(onShielded && m_releaseHeld)) return false;
        m_releaseHeld = false;
        return true;
    }
    // A swallowed press leaves m_pressTime alone: with a 500 ms interval and an opening press at
    // 1000, one at 1300 is dropped and one at 1600 passes.
    if (onShielded && mouse->timestamp() - m_pressTime <= doubleClickInterval()) {
        m_releaseHeld = true;
        return true;
    }
    // A press that belongs to no shielded double-click ends the shield.
    m_shielded = nullptr;
    m_releaseHeld = false;
    m_pressSeen = true;
    m_pressTime = mouse->timestamp();
    m_sincePress.start();
    return false;
}

}  // namespace tarsel::ui
