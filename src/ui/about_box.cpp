/*
 * Builds a small fixed-size dialog with an icon and a caption, centres it on the primary screen
 * and closes it once it has been active and then loses activation. Closing also deletes it, so it
 * must be created with new.
 */
#include "ui/about_box.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "ui/fit_text.h"
#include "ui/form_layout.h"
#include "ui/twips.h"

namespace tarsel::ui {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("Form9");
    setWindowTitle("About Tarsel");
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing this box must not count as closing the last window, which could end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    setFixedSize(Twips::size(3765, 1155));

    auto* icon = place<QLabel>(this, "Image1", 3180, 60, 480, 480);
    const QIcon windowIcon = parent != nullptr ? parent->windowIcon() : QIcon();
    icon->setPixmap(windowIcon.pixmap(icon->size()));

    auto* name = place<QLabel>(this, "Label1", 120, 60, 3135, 435);
    QFont font("MS Sans Serif", 18, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    // The font that stands in for MS Sans Serif is wider: the name must not
    // run under the icon.
    fitCaption(name, "Tarsel Version 1 ", font);

    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // s.left() and s.top() matter when the primary screen does not start at 0, 0.
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

void AboutBox::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // An activation change can arrive before the box has ever been active; m_wasActive keeps that
    // one from closing it.
    if (isActiveWindow()) {
        m_wasActive = true;
    } else if (m_wasActive) {
        close();
    }
}

}  // namespace tarsel::ui
