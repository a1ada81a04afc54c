// SPDX-License-Identifier: MIT
#include "ForkedCheck.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a check in a forked child and carries its text back over a pipe. The child enters its new
// state, writes the result and exits; the parent reads to the end of the pipe, reaps the child and
// uses the exit status to tell a result from a failed enter or an abnormal end.
constexpr int kCannotEnter = 3;

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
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
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be flushed twice.
        writeAll(pipeFds[1], check());
        _exit(0);
    }
    // While the parent holds a write end open, its read would never see the end of the pipe.
    close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    // Reading must come before waitpid: a result larger than the pipe holds would block the child
    // in write while the parent waited for it to end.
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
