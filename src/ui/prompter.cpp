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

void QtPrompter::report(const std::string& text, const std::string& title) {
    const QPointer<QWidget> owner = QApplication::activeWindow();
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
