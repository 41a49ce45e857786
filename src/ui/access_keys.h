// Access keys that a button and a menu of the same window share. The
// designed captions keep their ampersands: in the main window the button
// "B&est" and the menu "&Examples" both take Alt+E, and in a Branch window the
// button "&B" and the menu "&Branch" both take Alt+B. Qt treats such a key as
// ambiguous and only moves the focus between its owners, so the key would do
// nothing.
//
// preferButtons() settles every such clash in one window: while the button is
// enabled the key presses it; while it is disabled it holds no key and the
// key opens the menu. (Best is enabled only during a run, when the Examples
// menu is disabled; a Branch window's "&B" only during a run, while its row
// shows an example.)
#pragma once

class QWidget;

namespace tarsel::ui {

// Applies the rule to the buttons and the menu bar that window holds now.
// The rule is owned by window.
void preferButtons(QWidget* window);

}  // namespace tarsel::ui
