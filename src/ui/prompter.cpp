#include "ui/prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace tarsel::ui {

void reactivate(QWidget* owner) {
    if (owner != nullptr && owner->isVisible()) owner->activateWindow();
}

namespace {

QMessageBox::StandardButton ask(const std::string& text, const std::string& title,
                                QMessageBox::StandardButtons buttons) {
    const QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), buttons, owner);
    box.setObjectName("MessageBox");
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    reactivate(owner);
    return answer;
}

}  // namespace

void QtPrompter::message(const std::string& text, const std::string& title) {
    ask(text, title, QMessageBox::Ok);
}

bool QtPrompter::confirm(const std::string& text, const std::string& title) {
    return ask(text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace tarsel::ui
