// SPDX-License-Identifier: MIT
#include "ForkedCheck.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs a caller's work in a forked child, so that what it does to its process can't touch the
// test's own. One helper brings the check's text back through a pipe; the other kills the child
// partway. This exit code sets a failed enter() apart from a check that ended badly.
constexpr int kCannotEnter = 3;

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from `done`.
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::optional<std::string> inForkedChild(const std::function<bool()>& enter,
                                         const std::function<std::string()>& check) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(pipeFds[0]);
        if (!enter())
            _exit(kCannotEnter);
        writeAll(pipeFds[1], check());
        _exit(0);
    }
    // While the parent holds a write end, the read loop below would never see end of file.
    close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    // Emptied before waitpid: a child with more text than the pipe holds would block in write and
    // never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotEnter)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<the check's process ended abnormally>";
    return result;
}

bool KilledWhileWorking(const std::function<void()>& prepare, const std::function<void()>& work,
                        std::chrono::microseconds after) {
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        close(ready[0]);
        prepare();
        (void)!write(ready[1], "r", 1);
        work();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    // Blocks until prepare has finished, so the delay counts from there; a child that dies earlier
    // gives end of file and a false result.
    const bool wasReady = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    std::this_thread::sleep_for(after);
    kill(child, SIGKILL);
    int status = 0;
    return waitpid(child, &status, 0) == child && wasReady;
}
