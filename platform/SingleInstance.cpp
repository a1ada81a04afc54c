// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr int kAskMs = 3000;
constexpr int kRetryMs = 50;

// A name per user and folder that fits the length a local socket's path allows.
QString serverNameFor(const std::string& folder) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha1);
    return QStringLiteral("ticklane-%1-%2")
        .arg(QString::number(getuid()), QString::fromLatin1(digest.toHex().left(20)));
}

} // namespace

SingleInstance::SingleInstance(const std::string& folder, QObject* parent)
    : QObject(parent), serverName_(serverNameFor(folder)) {
    // The folder is locked, not the task file: every save replaces the task file with a
    // new one, and a lock on the old file would guard nothing.
    lockFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        first_ = false;
    if (first_)
        listen();
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Only this user's later starts may ask for the window.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left under this name belongs to a Ticklane that died.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_))
        return;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < kShowRequest.size())
                return;
            if (socket->read(kShowRequest.size()) == kShowRequest)
                emit showRequested();
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askFirstToShow() {
    // The first may hold the lock a moment before it listens: try again for a while.
    const QDeadlineTimer deadline(kAskMs);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kShowRequest);
            const bool sent =
                socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
}

} // namespace platform
