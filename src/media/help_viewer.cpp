/*
 * Keeps the associated help path and the single help window in file-level variables that the
 * static methods share; showContents opens the path it is given and does not consult the
 * association.
 */
#include "media/help_viewer.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace tarsel::media {

namespace {
QString g_associated;
// Becomes null by itself when the window is deleted on closing, so the next showContents builds a
// new one.
QPointer<QTextBrowser> g_window;
}  // namespace

void HelpViewer::associate(const QString& path) { g_associated = path; }

QString HelpViewer::associatedFile() { return g_associated; }

QString HelpViewer::showContents(const QString& path) {
    QFile file(path);
    // A trial open gives the system's error text before any window is created or changed.
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    file.close();

    if (g_window.isNull()) {
        g_window = new QTextBrowser;
        g_window->setObjectName("HelpWindow");
        g_window->setWindowTitle("Tarsel Help");
        g_window->setAttribute(Qt::WA_DeleteOnClose);
        // An open help window does not keep the program running after its other windows close.
        g_window->setAttribute(Qt::WA_QuitOnClose, false);
        g_window->setOpenExternalLinks(true);
        g_window->resize(640, 560);
    }
    // The file's name does not say HTML, so the type is given.
    g_window->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
    g_window->scrollToAnchor("contents");
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return {};
}

QTextBrowser* HelpViewer::window() { return g_window.data(); }

}  // namespace tarsel::media
