#include "ui/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace tarsel::ui {

void reactivate(QWidget* owner) {
    if (owner != nullptr && owner->isVisible()) owner->activateWindow();
}

namespace {

// The window a box belongs to: the one that asked, if shown; else the active
// one, or else (no window of the program is active, as after the window
// manager gave the focus elsewhere) the main window; only before any window
// is shown does a box stand in the middle of the screen.
QWidget* ownerOf(QWidget* asking, QWidget* mainWindow) {
    if (asking != nullptr && asking->isVisible()) return asking->window();
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (mainWindow != nullptr && mainWindow->isVisible()) return mainWindow;
    return nullptr;
}

QMessageBox::StandardButton ask(QWidget* owning, const std::string& text, const std::string& title,
                                QMessageBox::StandardButtons buttons) {
    QPointer<QWidget> owner = owning;
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), buttons, owner);
    box.setObjectName("MessageBox");
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    reactivate(owner);
    return answer;
}

// A window taller than its owner would stand centred over it with its
// title bar above the screen: it is centred over the owner and then kept
// wholly on the owner's screen, its frame included (taken as the owner's).
void placeOnScreen(QWidget& box, QWidget* owner) {
    box.adjustSize();
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    QMargins frame;
    if (owner != nullptr) {
        const QRect outer = owner->frameGeometry(), inner = owner->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    QRect outer(QPoint(), box.size().grownBy(frame));
    outer.moveCenter(owner != nullptr ? owner->frameGeometry().center() : available.center());
    outer.moveLeft(
        std::max(available.left(), std::min(outer.left(), available.right() - outer.width() + 1)));
    outer.moveTop(
        std::max(available.top(), std::min(outer.top(), available.bottom() - outer.height() + 1)));
    box.move(outer.topLeft());
}

}  // namespace

void QtPrompter::message(QWidget* owner, const std::string& text, const std::string& title) {
    ask(ownerOf(owner, m_mainWindow), text, title, QMessageBox::Ok);
}

bool QtPrompter::confirm(QWidget* owner, const std::string& text, const std::string& title) {
    return ask(ownerOf(owner, m_mainWindow), text, title, QMessageBox::Ok | QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

void QtPrompter::report(QWidget* asking, const std::string& text, const std::string& title) {
    QPointer<QWidget> owner = ownerOf(asking, m_mainWindow);
    QDialog box(owner);
    box.setObjectName("ReportBox");
    box.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&box);
    auto* view = new QPlainTextEdit(QString::fromStdString(text), &box);
    view->setObjectName("ReportText");
    view->setReadOnly(true);
    // Selectable with the mouse and the keys, and copied with Ctrl+C.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setMinimumSize(520, 280);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    placeOnScreen(box, owner);
    box.exec();
    reactivate(owner);
}

}  // namespace tarsel::ui
