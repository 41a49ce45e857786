// Building a window from its designed layout: every control is placed at a
// position and size in twips and carries its designed name as its
// objectName, so tests (and the access-key rule) find it by that name. Menus
// and menu items carry their designed names too.
//
// The controls belong to their parent widget; the menus to their owner.
#pragma once

#include <QWidget>

#include "ui/twips.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace tarsel::ui {

// A new W named name in parent, at left, top with width and height in twips.
template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* w = new W(parent);
    w->setObjectName(name);
    w->setGeometry(Twips::rect(left, top, width, height));
    return w;
}

// A command button with caption (fitted to its width), disabled, that Enter
// does not press when it has the focus.
QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height);

// A label with caption (fitted), its text at the top left.
QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
              int height);

// A menu item of menu.
QAction* menuItem(QMenu* menu, const char* name, const char* caption);

// A menu owned by owner, on the menu bar when bar is given and inside the
// menu in when that is given; the menu and its action both carry name.
QMenu* submenu(QWidget* owner, QMenuBar* bar, QMenu* in, const char* name, const char* caption);

// The tab order of a window: each widget after the one before it.
void chainTabOrder(std::initializer_list<QWidget*> order);

}  // namespace tarsel::ui
