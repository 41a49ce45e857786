// Placing a window at a stored position: top and left in twips from the
// screen's top left, converted to pixels (positions far outside any screen
// are clamped before the conversion), and brought back onto the primary
// screen's available area when the window would lie wholly off every screen,
// so that no window can be lost after a change of screen. A window partly on
// a screen stays where it was put.
#pragma once

#include "settings/window_layout.h"

class QWidget;

namespace tarsel::ui {

void placeAt(QWidget* window, settings::TwipsPosition at);

// The window's top left corner in twips.
settings::TwipsPosition twipsPositionOf(const QWidget* window);

}  // namespace tarsel::ui
