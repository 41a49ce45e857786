#include "ui/prompter.h"

#include <QApplication>
#include <QMessageBox>

namespace tarsel::ui {

namespace {

QMessageBox::StandardButton ask(const std::string& text, const std::string& title,
                                QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), buttons, QApplication::activeWindow());
    box.setObjectName("MessageBox");
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtPrompter::message(const std::string& text, const std::string& title) {
    ask(text, title, QMessageBox::Ok);
}

bool QtPrompter::confirm(const std::string& text, const std::string& title) {
    return ask(text, title, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace tarsel::ui
