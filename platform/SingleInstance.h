// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <string>

class QSocketNotifier;

namespace platform {

// One Ticklane per program folder: two of them would each start every job. The first
// start holds a lock on the folder, which the system drops when the process ends however
// it ends, and listens on a local socket named after the folder in a folder of the user's
// own; a later start finds the lock taken and asks the first, through that socket, to show
// its window.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // Tries to become the folder's one Ticklane. A folder that cannot be locked at all
    // (no such folder, a file system without locks) does not stop the program.
    explicit SingleInstance(const std::string& folder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True unless another process of the same folder holds the lock.
    bool isFirst() const { return first_; }
    // From a later start: asks the first to show its window; false when it could not be
    // reached within a few seconds.
    bool askFirstToShow();

signals:
    // A later start of the same folder, run by the same user, asked to see the window.
    void showRequested();

private:
    void listen();
    void accept();
    void hear(int fd);

    int lockFd_ = -1;
    bool first_ = true;
    std::string socketPath_;
    int listenFd_ = -1;
    QSocketNotifier* listener_ = nullptr;
};

} // namespace platform
