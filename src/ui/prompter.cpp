#include "ui/prompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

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
    box.exec();
    reactivate(owner);
}

}  // namespace tarsel::ui
