#include "ui/prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace tarsel::ui {

void reactivate(QWidget* owner) {
    if (owner != nullptr && owner->isVisible()) owner->activateWindow();
}

namespace {

QMessageBox::StandardButton ask(QWidget* mainWindow, const std::string& text,
                                const std::string& title, QMessageBox::StandardButtons buttons) {
    // The box stands over the window it belongs to: the active one, or else
    // (no window of the program is active, as after the window manager gave
    // the focus elsewhere) the main window; only before any window is shown
    // does it stand in the middle of the screen.
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (owner == nullptr && mainWindow != nullptr && mainWindow->isVisible()) owner = mainWindow;
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), buttons, owner);
    box.setObjectName("MessageBox");
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    reactivate(owner);
    return answer;
}

}  // namespace

void QtPrompter::message(const std::string& text, const std::string& title) {
    ask(m_mainWindow, text, title, QMessageBox::Ok);
}

bool QtPrompter::confirm(const std::string& text, const std::string& title) {
    return ask(m_mainWindow, text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace tarsel::ui
