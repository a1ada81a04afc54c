// SPDX-License-Identifier: MIT
#include "ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Owns spawn file actions and attributes so that every early return releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsReady = false;
    bool attributesReady = false;

    ~SpawnSetup() {
        if (actionsReady)
            posix_spawn_file_actions_destroy(&actions);
        if (attributesReady)
            posix_spawnattr_destroy(&attributes);
    }

    // Returns 0, or the error number of the step that failed.
    int prepare() {
        if (int rc = posix_spawn_file_actions_init(&actions))
            return rc;
        actionsReady = true;
        // The program gets no terminal input and none of our files beyond stdout and stderr.
        if (int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0))
            return rc;
        if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3))
            return rc;

        if (int rc = posix_spawnattr_init(&attributes))
            return rc;
        attributesReady = true;
        // Signals we block or ignore are ours, not the program's: it starts with defaults.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        if (int rc = posix_spawnattr_setsigmask(&attributes, &none))
            return rc;
        if (int rc = posix_spawnattr_setsigdefault(&attributes, &all))
            return rc;
        return posix_spawnattr_setflags(&attributes,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
};

void closeKeepingErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

// Runs argv[0] as a grandchild: a short-lived child moves into a new session, spawns the
// program, reports the spawn result through a pipe and exits. We reap the child at once,
// so the program is adopted by init and never becomes a zombie of ours, and no SIGCHLD
// handling is needed. Returns 0 or the error number of the failed start.
int spawnDetached(char* const argv[]) {
    SpawnSetup setup;
    if (int rc = setup.prepare())
        return rc;

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;

    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe work here: everything that allocates was prepared above.
        close(report[0]);
        setsid();
        pid_t program;
        const int rc =
            posix_spawnp(&program, argv[0], &setup.actions, &setup.attributes, argv, environ);
        (void)!write(report[1], &rc, sizeof rc);
        _exit(0);
    }
    close(report[1]);
    if (child < 0) {
        closeKeepingErrno(report[0]);
        return errno;
    }

    int rc = 0;
    auto* bytes = reinterpret_cast<char*>(&rc);
    std::size_t got = 0;
    while (got < sizeof rc) {
        const ssize_t n = read(report[0], bytes + got, sizeof rc - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(report[0]);
    // The child exits right after its report, so this wait is short.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (got < sizeof rc)
        return EIO; // the child died before it could report
    return rc;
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
        std::vector<char*> argv;
        argv.reserve(words->size() + 1);
        for (const std::string& word : *words) {
            // An argument cannot carry a NUL byte; cutting it short would run something else.
            if (word.find('\0') != std::string::npos) {
                errno = EINVAL;
                return false;
            }
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);

        const int rc = spawnDetached(argv.data());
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
    if (program.find('/') != std::string::npos) {
        if (const int error = notExecutable(program)) {
            errno = error;
            return std::nullopt;
        }
        return program;
    }
    const char* path = std::getenv("PATH");
    const std::string_view folders = path ? path : "/bin:/usr/bin";
    // As exec does, a file found but not executable does not end the search.
    int error = ENOENT;
    for (std::size_t start = 0; !program.empty() && start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string_view::npos)
            end = folders.size();
        const std::string_view folder = folders.substr(start, end - start);
        const std::string candidate =
            folder.empty() ? "./" + program : std::string(folder) + "/" + program;
        const int failure = notExecutable(candidate);
        if (failure == 0)
            return candidate;
        if (failure == EACCES)
            error = EACCES;
        start = end + 1;
    }
    errno = error;
    return std::nullopt;
}

} // namespace platform
