// SPDX-License-Identifier: MIT
#include "ProcessLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Everything the program's start needs, made before the fork. In a process with other
// threads (Qt's), a child may use only async-signal-safe calls until it executes the
// program: a lock another thread held at the fork stays taken in the child for good, so
// the search of PATH, every argument and the environment are ready beforehand.
struct Launch {
    std::vector<std::string> candidates; // the program's paths to try, in order
    std::vector<char*> argv;
    std::vector<char*> envp;
    int stdinFd = -1;  // /dev/null
    int reportFd = -1; // the pipe's write end: an errno if the program cannot be run
    int fdLimit = 0;   // one past the highest descriptor we may hold
    sigset_t noSignals;
};

// The paths execvp would try for name: the name itself when it holds a "/", else each
// folder of PATH in turn (an empty entry is the current folder; without PATH, the
// system's default list).
std::vector<std::string> candidatesFor(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return {name};
    std::string path;
    if (const char* value = std::getenv("PATH")) {
        path = value;
    } else if (const std::size_t size = confstr(_CS_PATH, nullptr, 0); size > 1) {
        path.resize(size);
        confstr(_CS_PATH, path.data(), size);
        path.pop_back(); // its NUL
    } else {
        path = "/bin:/usr/bin";
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path.find(':', start);
        const std::string folder = path.substr(start, colon - start);
        out.push_back(folder.empty() ? name : folder + "/" + name);
        if (colon == std::string::npos)
            return out;
        start = colon + 1;
    }
}

// Moves fd above the standard three, so that setting up stdin cannot clobber it.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

[[noreturn]] void reportAndExit(int fd, int error) {
    (void)!write(fd, &error, sizeof error);
    _exit(127);
}

// The grandchild: stdin from /dev/null, no descriptor of ours but stdout, stderr and the
// report pipe (closed by the exec itself), default signals, then the program, tried as
// execvp would: on to the next folder unless the error says the program is there but
// cannot run. Only async-signal-safe calls.
[[noreturn]] void runProgram(const Launch& launch) {
    if (dup2(launch.stdinFd, 0) < 0)
        reportAndExit(launch.reportFd, errno);
    const auto report = static_cast<unsigned>(launch.reportFd);
    if (close_range(3, report - 1, 0) != 0 || close_range(report + 1, ~0u, 0) != 0)
        for (int fd = 3; fd < launch.fdLimit; ++fd) // a kernel without close_range
            if (fd != launch.reportFd)
                close(fd);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &byDefault, nullptr); // SIGKILL, SIGSTOP and the C library's refuse
    sigprocmask(SIG_SETMASK, &launch.noSignals, nullptr);

    int error = ENOENT;
    bool denied = false;
    for (const std::string& candidate : launch.candidates) {
        execve(candidate.c_str(), launch.argv.data(), launch.envp.data());
        error = errno;
        if (error == EACCES)
            denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV &&
                 error != ETIMEDOUT)
            reportAndExit(launch.reportFd, error); // there, but it cannot run
    }
    reportAndExit(launch.reportFd, denied ? EACCES : error);
}

// Runs the program as a grandchild: a short-lived child moves into a new session, forks
// the program and exits. We reap the child at once, so the program is adopted by init and
// never becomes a zombie of ours, and no SIGCHLD handling is needed. The report pipe
// closes without a word when the program's exec succeeds. Returns 0 or the error number
// of the failed start.
int spawnDetached(Launch& launch) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const int readFd = aboveStandard(report[0]);
    launch.reportFd = aboveStandard(report[1]);
    launch.stdinFd = aboveStandard(open("/dev/null", O_RDONLY | O_CLOEXEC));
    auto closeAll = [&] {
        for (const int fd : {readFd, launch.reportFd, launch.stdinFd})
            if (fd >= 0)
                close(fd);
    };
    if (readFd < 0 || launch.reportFd < 0 || launch.stdinFd < 0) {
        const int error = errno;
        closeAll();
        return error;
    }

    // No handler of ours may run in the children; the program unblocks what it inherits.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    sigemptyset(&launch.noSignals);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        const pid_t program = _Fork();
        if (program == 0)
            runProgram(launch);
        if (program < 0)
            reportAndExit(launch.reportFd, errno);
        _exit(0);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(launch.reportFd);
    launch.reportFd = -1;
    close(launch.stdinFd);
    launch.stdinFd = -1;
    if (child < 0) {
        close(readFd);
        return forkError;
    }

    int rc = 0;
    auto* bytes = reinterpret_cast<char*>(&rc);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = read(readFd, bytes + got, sizeof rc - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
        if (got == sizeof rc)
            break;
    }
    close(readFd);
    // The child exits right after its fork, so this wait is short.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return 0; // closed by the exec
    return got == sizeof rc ? rc : EIO;
}

class SystemProcessLauncher final : public ProcessLauncher {
public:
    bool start(const std::string& commandLine, int /*windowStyle*/) override {
        const auto words = SplitCommandLine(commandLine);
        if (!words || words->empty()) {
            errno = EINVAL;
            return false;
        }
        if ((*words)[0].empty()) {
            errno = ENOENT;
            return false;
        }
        Launch launch;
        launch.argv.reserve(words->size() + 1);
        for (const std::string& word : *words) {
            // An argument cannot carry a NUL byte; cutting it short would run something else.
            if (word.find('\0') != std::string::npos) {
                errno = EINVAL;
                return false;
            }
            launch.argv.push_back(const_cast<char*>(word.c_str()));
        }
        launch.argv.push_back(nullptr);
        for (char** variable = environ; *variable; ++variable)
            launch.envp.push_back(*variable);
        launch.envp.push_back(nullptr);
        launch.candidates = candidatesFor((*words)[0]);
        const long openMax = sysconf(_SC_OPEN_MAX);
        launch.fdLimit = static_cast<int>(openMax < 0 ? 1L << 20 : std::min(openMax, 1L << 20));

        const int rc = spawnDetached(launch);
        if (rc != 0) {
            errno = rc;
            return false;
        }
        return true;
    }
};

SystemProcessLauncher systemLauncher;
ProcessLauncher* installed = nullptr;

} // namespace

bool StartProcess(const std::string& commandLine, int windowStyle) {
    ProcessLauncher* launcher = installed ? installed : &systemLauncher;
    return launcher->start(commandLine, windowStyle);
}

void setProcessLauncher(ProcessLauncher* launcher) {
    installed = launcher;
}

std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine) {
    enum class Quote { None, Single, Double };
    constexpr std::string_view escapedInDouble = "\"\\$`";

    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    Quote quote = Quote::None;
    const std::size_t n = commandLine.size();

    for (std::size_t i = 0; i < n; ++i) {
        const char c = commandLine[i];
        if (quote == Quote::Single) {
            if (c == '\'')
                quote = Quote::None;
            else
                word += c;
        } else if (quote == Quote::Double) {
            if (c == '"')
                quote = Quote::None;
            else if (c == '\\' && i + 1 < n &&
                     escapedInDouble.find(commandLine[i + 1]) != std::string_view::npos)
                word += commandLine[++i];
            else
                word += c;
        } else if (isBlank(c)) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            inWord = true;
            if (c == '\'') {
                quote = Quote::Single;
            } else if (c == '"') {
                quote = Quote::Double;
            } else if (c == '\\') {
                if (i + 1 == n)
                    return std::nullopt;
                word += commandLine[++i];
            } else {
                word += c;
            }
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// 0 when path names an executable regular file, or the error number that exec would give.
int notExecutable(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    return access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

} // namespace

std::optional<std::string> FindProgram(const std::string& program) {
    // As exec does, a file found but not executable does not end the search.
    int error = ENOENT;
    if (!program.empty())
        for (const std::string& candidate : candidatesFor(program)) {
            const int failure = notExecutable(candidate);
            if (failure == 0)
                return candidate;
            if (failure == EACCES || program.find('/') != std::string::npos)
                error = failure;
        }
    errno = error;
    return std::nullopt;
}

} // namespace platform
