/*
 * Makes named controls and menus from a designed layout and leaves their ownership to Qt's parent
 * tree. The control makers call place() first, because fitCaption() reads the width that place()
 * sets.
 */
#include "ui/form_layout.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "ui/fit_text.h"

namespace tarsel::ui {

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
    auto* b = place<QPushButton>(parent, name, left, top, width, height);
    fitCaption(b, caption);
    b->setAutoDefault(false);
    // A caller that wants the button usable at once has to enable it, as LinkEntry does with OK
    // and Cancel.
    b->setEnabled(false);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
              int height) {
    auto* l = place<QLabel>(parent, name, left, top, width, height);
    fitCaption(l, caption);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

QAction* menuItem(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

QMenu* submenu(QWidget* owner, QMenuBar* bar, QMenu* in, const char* name, const char* caption) {
    auto* m = new QMenu(caption, owner);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    if (bar != nullptr) bar->addMenu(m);
    if (in != nullptr) in->addMenu(m);
    return m;
}

void chainTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* const* w = order.begin();
    // Testing i + 1 keeps an empty list out of the loop, where size() - 1 would wrap round. Three
    // widgets a, b, c give the pairs a-b and b-c.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(w[i], w[i + 1]);
}

}  // namespace tarsel::ui
