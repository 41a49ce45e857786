// The busy pointer: the whole-screen hourglass shown while a long operation
// holds the user-interface thread, and the one way of letting pending window
// events through.
//
// The pointer is a toggle, not a counter: a long operation shows it once at
// its start and removes it once at its end, on its failure path too. Window
// code does that with a BusyPointer on the stack rather than with paired
// toggleBusy() calls, so that no way out of the operation leaves the
// hourglass on. The flag is program-wide and false at start-up.
#pragma once

#include <exception>

namespace tarsel::media {

// First call: the hourglass; next call: the default pointer again.
void toggleBusy();

// Whether the hourglass is shown.
bool isBusy();

// Handles the window events that are waiting, except user input (mouse,
// keyboard), so that no second command can start inside the running one.
void letPendingEventsThrough();

// The hourglass for one scope: toggled at construction and toggled back at
// the end of the scope. With PendingEvents::LetThrough, pending events are let
// through right after the hourglass shows and right before it goes; a scope
// left by an exception lets none through (the failure is shown first).
class BusyPointer {
public:
    enum class PendingEvents { LetThrough, Hold };

    explicit BusyPointer(PendingEvents events = PendingEvents::LetThrough);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    PendingEvents m_events;
    int m_uncaught;
};

}  // namespace tarsel::media
