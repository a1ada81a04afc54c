// SPDX-License-Identifier: MIT
// ticklane_silent_callers SOCKET COUNT: COUNT callers of the local socket SOCKET that
// connect and never write, as a program flooding a running Ticklane's socket would. They
// are held by child processes of 500 callers each, so that no one process needs more
// descriptors than a usual limit gives; a call refused for a full queue is made again
// every 10 ms. Prints "ready PID" once every child has made its first round of calls, PID
// being the listening process's (from the socket's peer credentials, 0 when none was
// reached), then waits to be ended; the children end with it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kPerChild = 500;

// In a child: holds callers connections to address until the parent ends, telling ready
// the listener's pid after its first round.
[[noreturn]] void hold(const sockaddr_un& address, int callers, int ready) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, kPerChild + 64);
    ::setrlimit(RLIMIT_NOFILE, &files);
    int held = 0;
    pid_t listener = 0;
    bool told = false;
    while (true) {
        while (held < callers) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                break;
            }
            if (listener == 0) {
                ucred peer{};
                socklen_t size = sizeof peer;
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
                    listener = peer.pid;
            }
            ++held;
        }
        if (!told)
            told = ::write(ready, &listener, sizeof listener) == sizeof listener;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOCKET COUNT\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int callers = std::atoi(argv[2]);
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path || callers <= 0) {
        std::fprintf(stderr, "%s: a socket path shorter than %zu bytes and a count above 0\n",
                     argv[0], sizeof address.sun_path);
        return 2;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    int children = 0;
    for (int left = callers; left > 0; left -= kPerChild) {
        const pid_t pid = ::fork();
        if (pid == 0)
            hold(address, std::min(left, kPerChild), ready[1]);
        if (pid < 0)
            return 1;
        ++children;
    }
    ::close(ready[1]);
    pid_t listener = 0;
    for (int i = 0; i < children; ++i) {
        pid_t heard = 0;
        if (::read(ready[0], &heard, sizeof heard) != sizeof heard)
            return 1;
        listener = std::max(listener, heard);
    }
    std::printf("ready %d\n", static_cast<int>(listener));
    std::fflush(stdout);
    while (true)
        ::pause();
}
