/*
 * Uses a lock file to settle which process is the first copy, and a local socket to carry a later
 * start's request to it. claim() either sends that request and returns false, or keeps the lock
 * and listens. Requests then arrive through the event loop, which raises the window before
 * emitting anotherStart().
 */
#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

namespace tarsel::app {

namespace {

// Bounds the connect and the write separately, so a later start may wait about 4 seconds in all.
constexpr int kTellTimeoutMs = 2000;
constexpr char kFrontRequest[] = "front\n";

}  // namespace

SingleInstance::SingleInstance(const QString& basePath, QObject* parent)
    : QObject(parent), m_socketName(basePath + ".socket"), m_lock(basePath + ".lock") {}

// Defined here because deleting m_server needs the complete QLocalServer type.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultBasePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + "/tarsel";
}

bool SingleInstance::claim() {
    if (!m_lock.tryLock(0)) {
        tellFirstCopy();
        return false;
    }
    // Holding the lock, any socket of that name is one a dead copy left.
    QLocalServer::removeServer(m_socketName);
    m_server = std::make_unique<QLocalServer>();
    // Must precede listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket the program still runs; a later start then ends
    // without bringing this copy forward.
    if (!m_server->listen(m_socketName)) return true;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the newline counts: a partial read without it is discarded, and the next
                // readyRead decides.
                if (!socket->readAll().contains('\n')) return;
                socket->disconnectFromServer();
                bringToFront();
                emit anotherStart();
            });
        }
    });
    return true;
}

bool SingleInstance::tellFirstCopy() const {
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(kTellTimeoutMs)) return false;
    socket.write(kFrontRequest);
    const bool sent = socket.waitForBytesWritten(kTellTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::bringToFront() {
    // Null before setWindow() and, through QPointer, after the window is destroyed.
    if (m_window == nullptr) return;
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace tarsel::app
