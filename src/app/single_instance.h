// One copy of the program per user. The first copy holds a lock file and
// listens on a local socket beside it; a later start finds the lock taken,
// tells the first copy through the socket to bring its main window to the
// front, and ends without showing anything.
//
// The lock and the socket are named by one base path (the user's runtime
// directory and "tarsel"): base + ".lock", base + ".socket". A lock left by
// a copy that died is taken over (QLockFile checks its process), and so is
// the socket it left.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLocalServer;

namespace tarsel::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& basePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's base path: $XDG_RUNTIME_DIR/tarsel, or the temporary folder's.
    static QString defaultBasePath();

    // Takes the lock and listens: true for the first copy. False when another
    // copy holds the lock; it has then been asked to come to the front.
    bool claim();

    // The window the first copy brings to the front when a later start asks.
    void setWindow(QWidget* window) { m_window = window; }

signals:
    // A later start asked (after the window came to the front).
    void anotherStart();

private:
    void bringToFront();
    bool tellFirstCopy() const;

    QString m_socketName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QPointer<QWidget> m_window;
};

}  // namespace tarsel::app
