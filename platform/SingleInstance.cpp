// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kShowRequest = "show\n";
constexpr std::string_view kTokenKey = "token=";
constexpr std::size_t kMaxTokenSize = 1024;
// The longest request heard: anything past it is not ours.
constexpr std::size_t kMaxRequestSize = kShowRequest.size() + kTokenKey.size() + kMaxTokenSize + 1;
constexpr int kAskMs = 3000;
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
constexpr int kRetryMs = 50;
// Callers heard at once: others wait in the socket's queue. Every one heard holds a
// descriptor for up to kAskMs, and callers that never write must not use them all up.
constexpr std::size_t kMaxCallers = 16;
// How long the socket is not listened to when no descriptor is left for a caller: the
// caller stays queued, and accepting again at once would only fail again, at once.
constexpr int kNoDescriptorPauseMs = 1000;

// A folder only this user can enter, which is what keeps other users from the socket:
// the session's runtime folder, or one of our own under /tmp. Empty when neither is safe.
std::string privateFolder() {
    const uid_t uid = getuid();
    const auto isPrivate = [uid](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
               (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    };
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        if (isPrivate(runtime))
            return runtime;
    const std::string own = "/tmp/ticklane-" + std::to_string(uid);
    ::mkdir(own.c_str(), S_IRWXU);
    return isPrivate(own) ? own : std::string();
}

// The socket's path, one per folder, short enough for a local socket's address; empty
// when there is no safe place for it.
std::string socketPathFor(const std::string& folder) {
    const std::string parent = privateFolder();
    if (parent.empty())
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha1);
    const std::string path = parent + "/ticklane-" + digest.toHex().left(20).toStdString();
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// True when the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

} // namespace

SingleInstance::SingleInstance(const std::string& folder, QObject* parent)
    : QObject(parent), socketPath_(socketPathFor(folder)) {
    // The folder is locked, not the task file: every save replaces the task file with a
    // new one, and a lock on the old file would guard nothing.
    lockFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        first_ = false;
    if (first_)
        listen();
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that it can never be a next holder's.
    delete listener_;
    for (const int fd : callers_)
        ::close(fd);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

void SingleInstance::listen() {
    if (socketPath_.empty())
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // We hold the lock, so a socket left under this name belongs to a Ticklane that died.
    ::unlink(socketPath_.c_str());
    const sockaddr_un address = addressOf(socketPath_);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath_.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    // Waits in the event loop's poll with the other descriptors: no wakeup of its own.
    listener_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
    while (callers_.size() < kMaxCallers) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return; // none left
            // No descriptor left (EMFILE, ENFILE) or no memory for one: the caller stays
            // queued and the socket readable, so listened to now it would wake the event
            // loop again at once, and again.
            paused_ = true;
            listener_->setEnabled(false);
            QTimer::singleShot(kNoDescriptorPauseMs, this, [this] {
                paused_ = false;
                listenAgain();
            });
            return;
        }
        // The folder already keeps other users out; this says so at the door as well.
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        hear(fd);
    }
    // As many callers as are heard at once: the next waits in the queue for one to end.
    if (callers_.size() >= kMaxCallers)
        listener_->setEnabled(false);
}

void SingleInstance::listenAgain() {
    if (!paused_ && callers_.size() < kMaxCallers)
        listener_->setEnabled(true);
}

void SingleInstance::hear(int fd) {
    // A caller writes its request right after connecting and then hangs up, but it may not
    // be here yet; one that never hangs up is heard as far as it came when the time is up.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    auto* patience = new QTimer(this);
    auto heard = std::make_shared<std::string>();
    auto open = std::make_shared<bool>(true);
    callers_.push_back(fd);
    const auto done = [this, notifier, patience, fd, heard, open] {
        if (!*open)
            return;
        *open = false;
        notifier->setEnabled(false);
        notifier->deleteLater();
        patience->deleteLater();
        ::close(fd);
        std::erase(callers_, fd);
        listenAgain();
        const ShowRequest request = ParseShowRequest(*heard);
        if (request.show)
            grant(request.activationToken);
    };
    const auto read = [fd, heard, done] {
        char bytes[kMaxRequestSize];
        const ssize_t n = ::recv(fd, bytes, kMaxRequestSize - heard->size(), 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n > 0)
            heard->append(bytes, static_cast<std::size_t>(n));
        const bool ours = heard->compare(0, kShowRequest.size(), kShowRequest, 0,
                                         std::min(heard->size(), kShowRequest.size())) == 0;
        if (n > 0 && ours && heard->size() < kMaxRequestSize)
            return;
        done();
    };
    connect(notifier, &QSocketNotifier::activated, this, read);
    patience->setSingleShot(true);
    connect(patience, &QTimer::timeout, this, done);
    patience->start(kAskMs);
    read();
}

void SingleInstance::grant(const std::string& token) {
    activationToken_ = token;
    if (token.empty())
        qunsetenv(kTokenVariable);
    else
        qputenv(kTokenVariable, QByteArray::fromStdString(token));
    emit showRequested();
    qunsetenv(kTokenVariable);
    activationToken_.clear();
}

bool SingleInstance::askFirstToShow() {
    return askFirstToShow(qEnvironmentVariable(kTokenVariable).toStdString());
}

bool SingleInstance::askFirstToShow(const std::string& activationToken) {
    if (socketPath_.empty())
        return false;
    const std::string request = ShowRequestMessage(activationToken);
    const sockaddr_un address = addressOf(socketPath_);
    // The first may hold the lock a moment before it listens: try again for a while.
    const QDeadlineTimer deadline(kAskMs);
    while (true) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // A first too busy to take the call holds up neither the connect nor the write
        // past the deadline.
        const auto left = std::max<qint64>(deadline.remainingTime(), 1);
        const timeval timeout{static_cast<time_t>(left / 1000),
                              static_cast<suseconds_t>(left % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(request.size());
            ::close(fd);
            return sent;
        }
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
}

std::string ShowRequestMessage(const std::string& activationToken) {
    std::string message(kShowRequest);
    if (IsActivationToken(activationToken))
        message.append(kTokenKey).append(activationToken).append(1, '\n');
    return message;
}

ShowRequest ParseShowRequest(std::string_view heard) {
    ShowRequest request;
    if (!heard.starts_with(kShowRequest))
        return request;
    request.show = true;
    // A later line of a kind not known here is passed over: the show still counts.
    std::string_view rest = heard.substr(kShowRequest.size());
    if (rest.starts_with(kTokenKey) && rest.ends_with('\n')) {
        rest = rest.substr(kTokenKey.size(), rest.size() - kTokenKey.size() - 1);
        if (IsActivationToken(rest))
            request.activationToken = rest;
    }
    return request;
}

bool IsActivationToken(std::string_view token) {
    return !token.empty() && token.size() <= kMaxTokenSize &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace platform
