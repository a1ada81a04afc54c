// SPDX-License-Identifier: MIT
#include "EndSignals.h"

#include "DescriptorWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe from the handler to the event thread, made once and kept for the process's life:
// a signal that comes after the watch has ended is only noted there, so that the end under
// way, with its hand-over of kept output at exit, is not cut short.
int pipeFds[2] = {-1, -1};

void noteSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    (void)!write(pipeFds[1], &byte, 1); // a full pipe has enough noted already
    errno = saved;
}

bool openPipe() {
    return pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0;
}

void takeSignals() {
    for (const int signal : kEndSignals) {
        struct sigaction was {};
        if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN)
            continue;
        struct sigaction take {};
        take.sa_handler = noteSignal;
        take.sa_flags = SA_RESTART;
        sigemptyset(&take.sa_mask);
        sigaction(signal, &take, nullptr);
    }
}

} // namespace

EndSignals::EndSignals(std::function<void(int)> received) : received_(std::move(received)) {
    if (!CanWatchDescriptors() || !openPipe())
        return;
    watch_ = WatchDescriptor(pipeFds[0], [this] {
        unsigned char bytes[64];
        int first = 0;
        ssize_t n = 0;
        while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0 && first == 0)
                first = bytes[0];
        if (first != 0 && received_)
            received_(first);
    });
    // Taken only once something reads what the handler notes.
    if (watch_ != 0)
        takeSignals();
}

EndSignals::~EndSignals() {
    UnwatchDescriptor(watch_);
}

} // namespace platform
