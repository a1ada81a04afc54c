// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace platform {

// One Ticklane per program folder: two of them would each start every job. The first
// start holds a lock on the folder, which the system drops when the process ends however
// it ends, and listens on a local socket named after the folder in a folder of the user's
// own; a later start finds the lock taken and asks the first, through that socket, to show
// its window. On Wayland it hands over the activation token it was started with, so that
// the compositor lets the first take the focus.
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
    // From a later start: asks the first to show its window, with this process's
    // XDG_ACTIVATION_TOKEN when it has one; false when the first could not be reached
    // within a few seconds.
    bool askFirstToShow();
    // The same with the token given (empty or malformed: none is passed).
    bool askFirstToShow(const std::string& activationToken);
    // While showRequested is handled: the token the later start passed, or empty.
    const std::string& activationToken() const { return activationToken_; }

signals:
    // A later start of the same folder, run by the same user, asked to see the window.
    // While it is handled, XDG_ACTIVATION_TOKEN holds the token that start passed (and is
    // unset otherwise), which is where Qt's Wayland plugin takes it from when the window
    // is activated; afterwards it is unset, so the jobs started later never inherit it.
    void showRequested();

private:
    void listen();
    void accept();
    void listenAgain();
    void hear(int fd);
    void grant(const std::string& token);

    int lockFd_ = -1;
    bool first_ = true;
    std::string socketPath_;
    int listenFd_ = -1;
    QSocketNotifier* listener_ = nullptr;
    std::vector<int> callers_; // the descriptors of the callers being heard
    bool paused_ = false;      // no descriptor was left for the last caller: wait a while
    std::string activationToken_;
};

// What a later start sends: "show\n", then "token=TOKEN\n" when it has a well-formed
// activation token. A first of an older build reads only the "show\n" it knows.
std::string ShowRequestMessage(const std::string& activationToken);

// What the first makes of the bytes it heard before the caller hung up.
struct ShowRequest {
    bool show = false;           // it starts with "show\n"
    std::string activationToken; // empty when none came, or it was malformed
};
ShowRequest ParseShowRequest(std::string_view heard);

// A token the socket carries: 1 to 1,024 visible ASCII characters (no space, no
// control byte), as compositors make them.
bool IsActivationToken(std::string_view token);

} // namespace platform
