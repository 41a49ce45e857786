/*
 * Asks the user for a file path in a Qt dialog and returns it in native form, or nothing on
 * cancel. chooseFile picks the owner window, lets ask run the dialog, and makes the owner active
 * again whatever the outcome.
 */
#include "ui/file_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "ui/prompter.h"

namespace tarsel::ui {

// "Access DB|*.mdb|All Files|*.*" becomes "Access DB (*.mdb);;All Files (*)".
std::string qtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Steps by pairs; a last description without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // Read as a wildcard, "*.*" would demand a dot in the name.
        pattern.replace("*.*", "*");
        // Qt separates the patterns of one filter by spaces, so "*.a;*.b" becomes "*.a *.b".
        pattern.replace(';', ' ');
        filters << QString("%1 (%2)").arg(parts[i], pattern);
    }
    return filters.join(";;").toStdString();
}

std::optional<std::string> QtFileChooser::chooseFile(const FileRequest& request) {
    // Over the active window, or else (the focus went to another program) the
    // main window, never over nothing while the program shows a window.
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (owner == nullptr && m_mainWindow != nullptr && m_mainWindow->isVisible())
        owner = m_mainWindow;
    // The QPointer turns null if the owner is destroyed while the dialog is open, so no dangling
    // pointer is passed on below.
    const std::optional<std::string> path = ask(owner, request);
    reactivate(owner);
    return path;
}

std::optional<std::string> QtFileChooser::ask(QWidget* owner, const FileRequest& request) {
    QFileDialog dialog(owner, QString::fromStdString(request.title),
                       QString::fromStdString(request.startDirectory));
    dialog.setObjectName("FileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Lets the user type a name that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QString::fromStdString(qtNameFilters(request.filter)).split(";;"));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (request.hideReadOnly) dialog.setOption(QFileDialog::ReadOnly, false);
    if (!request.acceptButton.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.acceptButton));
    // After a warning the same dialog runs again, so its settings are kept; cancelling is still a
    // way out.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        const QFileInfo info(chosen.first());
        // Tests only the folder that would hold the file, not the file.
        if (request.pathMustExist && !info.absoluteDir().exists()) {
            QMessageBox::warning(
                &dialog, dialog.windowTitle(),
                QString("%1\nThe folder does not exist.").arg(info.absolutePath()));
            continue;
        }
        return QDir::toNativeSeparators(info.absoluteFilePath()).toStdString();
    }
}

}  // namespace tarsel::ui
