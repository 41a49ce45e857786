// The busy pointer: the whole-screen hourglass shown while a long operation
// holds the user-interface thread, and the one way of letting pending window
// events through.
//
// The pointer is a toggle, not a counter: a long operation calls toggleBusy()
// once at its start and once at its end (on its failure path too), and the
// operations it calls do not toggle. The flag is program-wide and false at
// start-up.
#pragma once

namespace tarsel::media {

// First call: the hourglass; next call: the default pointer again.
void toggleBusy();

// Whether the hourglass is shown.
bool isBusy();

// Handles the window events that are waiting, except user input (mouse,
// keyboard), so that no second command can start inside the running one.
void letPendingEventsThrough();

}  // namespace tarsel::media
