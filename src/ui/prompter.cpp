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

void QtPrompter::report(const std::string& text, const std::string& title) {
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (owner == nullptr && m_mainWindow != nullptr && m_mainWindow->isVisible())
        owner = m_mainWindow;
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
