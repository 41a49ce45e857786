// The one wrapper every user command runs in. A failing core operation throws
// KeyError, or FormatError from an import (or another std::exception from the
// system), with the engine's, the format's or the system's own text; the
// wrapper shows that text in a message box titled "Error" with an OK button.
// A message that says the key file is damaged ("malformed") adds where the
// program's repair is. The busy pointer is back to what it was when the
// command began before the box shows: every hourglass is a BusyPointer scope,
// which the failure has left.
#pragma once

#include <functional>

namespace tarsel::ui {

class Prompter;

// Runs command; false when it failed (the error has been shown).
bool runCommand(Prompter& prompter, const std::function<void()>& command);

}  // namespace tarsel::ui
