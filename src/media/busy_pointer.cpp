/*
 * Flips one program-wide flag and the application's wait cursor together, so scopes must not nest:
 * an inner BusyPointer would turn both off while the outer one still runs.
 */
#include "media/busy_pointer.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

namespace tarsel::media {

namespace {
bool g_busy = false;
}

void toggleBusy() {
    // Qt's override cursor needs a QGuiApplication; without one only the flag changes.
    const bool haveGui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (!g_busy) {
        if (haveGui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        g_busy = true;
    } else {
        if (haveGui) QGuiApplication::restoreOverrideCursor();
        g_busy = false;
    }
}

bool isBusy() { return g_busy; }

void letPendingEventsThrough() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

BusyPointer::BusyPointer(PendingEvents events)
    : m_events(events), m_uncaught(std::uncaught_exceptions()) {
    toggleBusy();
    if (m_events == PendingEvents::LetThrough) letPendingEventsThrough();
}

BusyPointer::~BusyPointer() {
    // Compared with the count at construction, so a scope opened while one exception is already
    // unwinding fails only when the count reaches 2.
    const bool failing = std::uncaught_exceptions() > m_uncaught;
    if (m_events == PendingEvents::LetThrough && !failing) letPendingEventsThrough();
    toggleBusy();
}

}  // namespace tarsel::media
