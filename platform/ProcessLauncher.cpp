// SPDX-License-Identifier: MIT
#include "ProcessLauncher.h"

#include "DescriptorWatch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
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
    int outputFd = -1; // when above 2: the program's stdout and stderr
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
    if (launch.outputFd > 2 && (dup2(launch.outputFd, 1) < 0 || dup2(launch.outputFd, 2) < 0))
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

// Reads the report pipe until the exec closes it or an errno arrives: 0 when the program
// was executed, else the error number of the failed start.
int readReport(int readFd) {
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
    if (got == 0)
        return 0; // closed by the exec
    return got == sizeof rc ? rc : EIO;
}

// Opens the report pipe and the program's stdin, all above the standard three: 0 with
// readFd, launch.reportFd and launch.stdinFd open, else the error number with none open.
int openChannels(Launch& launch, int& readFd) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return errno;
    readFd = aboveStandard(report[0]);
    launch.reportFd = aboveStandard(report[1]);
    launch.stdinFd = aboveStandard(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (readFd < 0 || launch.reportFd < 0 || launch.stdinFd < 0) {
        const int error = errno;
        for (const int fd : {readFd, launch.reportFd, launch.stdinFd})
            if (fd >= 0)
                close(fd);
        readFd = -1;
        return error;
    }
    return 0;
}

// Forks a child that moves into a new session and runs the program, itself or (detached)
// from a grandchild, then closes the child's ends of the channels. Returns the child's
// pid, or -1 with forkError set.
pid_t forkProgram(Launch& launch, bool detached, int& forkError) {
    // No handler of ours may run in the children; the program unblocks what it inherits.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    sigemptyset(&launch.noSignals);
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (!detached)
            runProgram(launch);
        const pid_t program = _Fork();
        if (program == 0)
            runProgram(launch);
        if (program < 0)
            reportAndExit(launch.reportFd, errno);
        _exit(0);
    }
    forkError = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(launch.reportFd);
    launch.reportFd = -1;
    close(launch.stdinFd);
    launch.stdinFd = -1;
    return child;
}

// Runs the program as a grandchild: a short-lived child moves into a new session, forks
// the program and exits. We reap the child at once, so the program is adopted by init and
// never becomes a zombie of ours, and no SIGCHLD handling is needed. The report pipe
// closes without a word when the program's exec succeeds. Returns 0 or the error number
// of the failed start.
int spawnDetached(Launch& launch) {
    int readFd = -1;
    if (const int error = openChannels(launch, readFd); error != 0)
        return error;
    int forkError = 0;
    const pid_t child = forkProgram(launch, true, forkError);
    if (child < 0) {
        close(readFd);
        return forkError;
    }
    const int rc = readReport(readFd);
    close(readFd);
    // The child exits right after its fork, so this wait is short.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return rc;
}

// The C library's declaration of it lacks C linkage in some versions: the system call itself.
int pidfd_open(pid_t pid, unsigned flags) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, flags));
}

// Whether this kernel gives process descriptors (Linux 5.3 and later).
bool havePidfds() {
    static const bool have = [] {
        const int fd = pidfd_open(getpid(), 0);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }();
    return have;
}

// A child whose process descriptor could not be had: reaped by later starts, without
// waiting, so that it stays a zombie no longer than until the next start.
std::vector<pid_t> unfollowed;

void reapUnfollowed() {
    std::erase_if(unfollowed, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// Runs the program as our child in a session of its own. Returns 0 or the error number
// of the failed start; on success pidfd holds the child's process descriptor, or -1 when
// none could be had (the child's pid then waits in unfollowed).
int spawnFollowed(Launch& launch, int& pidfd, pid_t& pid) {
    pidfd = -1;
    pid = -1;
    int readFd = -1;
    if (const int error = openChannels(launch, readFd); error != 0)
        return error;
    // Held for the process descriptor, so that a table of descriptors full up to one
    // short of its limit still lets us follow the child.
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int forkError = 0;
    const pid_t child = forkProgram(launch, false, forkError);
    if (spare >= 0)
        close(spare);
    if (child < 0) {
        close(readFd);
        return forkError;
    }
    pidfd = pidfd_open(child, 0);
    const int rc = readReport(readFd);
    close(readFd);
    if (rc != 0) {
        // The child exits right after its failed exec, so this wait is short.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (pidfd >= 0)
            close(pidfd);
        pidfd = -1;
        return rc;
    }
    if (pidfd < 0)
        unfollowed.push_back(child);
    pid = child;
    return 0;
}

// A followed program: its process descriptor, watched until the program ends.
struct Followed {
    int pidfd = -1;
    pid_t pid = -1;
    std::int32_t watch = 0;
    bool stopped = false;
    ProcessEndHandler ended;
};
std::map<int, std::unique_ptr<Followed>> followed; // by process descriptor
pid_t lastGroup = 0;

Followed* followedLeading(int group) {
    if (group <= 0)
        return nullptr;
    for (auto& [fd, entry] : followed)
        if (entry->pid == group)
            return entry.get();
    return nullptr;
}

// The process descriptor is readable: the program has ended. Reaps it and tells its end.
void followedEnded(int pidfd) {
    const auto it = followed.find(pidfd);
    if (it == followed.end())
        return;
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0)
        return; // not yet ended after all: the watch calls again
    // A stopped program's group is ours while its leader waits to be reaped: members that
    // outlived the leader go with it.
    if (it->second->stopped)
        killpg(it->second->pid, SIGKILL);
    std::unique_ptr<Followed> done = std::move(it->second);
    followed.erase(it);
    UnwatchDescriptor(done->watch);
    siginfo_t reaped{};
    (void)waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &reaped, WEXITED);
    close(done->pidfd);
    ProcessEnd end;
    end.signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    end.code = info.si_status;
    if (done->ended)
        done->ended(end);
}

// The program's output on its way to its file: read as it comes, kept up to the cap, the
// rest read and dropped so that the program never blocks on a full pipe and the disk takes
// no more than the cap.
struct OutputKeeper {
    int readFd = -1;
    int fileFd = -1;
    std::int32_t watch = 0;
    std::size_t kept = 0;
    std::size_t cap = 0;
    bool cut = false;    // past the cap
    bool noRoom = false; // a write failed: nothing more is written but the note
    std::string cutNote;
    std::string noRoomNote;
};
std::map<int, std::unique_ptr<OutputKeeper>> keepers; // by the pipe's read end

// Writes all of it; false when a write failed. Only async-signal-safe calls, as the
// hand-over at exit uses it too.
bool writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps what was read, up to the cap; a write that fails keeps nothing more.
void keepOutput(OutputKeeper& keeper, const char* bytes, std::size_t got) {
    const std::size_t room = keeper.cap - keeper.kept;
    const std::size_t take = std::min(got, room);
    keeper.cut = keeper.cut || got > room;
    if (keeper.noRoom || take == 0)
        return;
    if (!writeAll(keeper.fileFd, bytes, take))
        keeper.noRoom = true;
    keeper.kept += take;
}

// Ends the file with the note its end calls for, and closes it. A note that does not fit
// where the file ends takes the place of the file's last bytes, back to the start of a
// block, so that it needs no more room than the file had.
void finishOutput(OutputKeeper& keeper) {
    if (keeper.noRoom) {
        const std::string& note = keeper.noRoomNote;
        const off_t end = lseek(keeper.fileFd, 0, SEEK_CUR);
        if (end >= 0 && !writeAll(keeper.fileFd, note.data(), note.size())) {
            struct stat st {};
            const off_t block = fstat(keeper.fileFd, &st) == 0 && st.st_blksize > 0
                                    ? static_cast<off_t>(st.st_blksize)
                                    : 4096;
            off_t at = end - static_cast<off_t>(note.size());
            at = at < 0 ? 0 : at / block * block;
            if (ftruncate(keeper.fileFd, at) == 0 && lseek(keeper.fileFd, at, SEEK_SET) == at)
                (void)writeAll(keeper.fileFd, note.data(), note.size());
        }
    } else if (keeper.cut) {
        (void)writeAll(keeper.fileFd, keeper.cutNote.data(), keeper.cutNote.size());
    }
    close(keeper.fileFd);
    keeper.fileFd = -1;
}

void outputReadable(int readFd) {
    const auto it = keepers.find(readFd);
    if (it == keepers.end())
        return;
    OutputKeeper& keeper = *it->second;
    char buffer[65536];
    // A bounded number of reads a call, so that a chatty program cannot hold the event
    // thread: the watch calls again while data waits.
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = read(readFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0)
            break; // every writer closed it (or it failed): the run's output is complete
        keepOutput(keeper, buffer, static_cast<std::size_t>(n));
        if (round == 15)
            return;
    }
    std::unique_ptr<OutputKeeper> done = std::move(it->second);
    keepers.erase(it);
    UnwatchDescriptor(done->watch);
    finishOutput(*done);
    close(done->readFd);
}

// The output still on its way when we exit is handed to a small process of its own, forked
// from ours, that reads on as outputReadable would, cap and note included: without it the
// program's next write would meet a closed pipe and kill it, and a program still running
// when we exit must keep running.
[[noreturn]] void drainOutputs(std::vector<pollfd>& fds, std::vector<OutputKeeper*>& owners,
                               int fdLimit) {
    // Only our pipes and files stay open; only async-signal-safe calls from here on.
    for (int fd = 3; fd < fdLimit; ++fd) {
        bool ours = false;
        for (const OutputKeeper* keeper : owners)
            ours = ours || fd == keeper->readFd || fd == keeper->fileFd;
        if (!ours)
            close(fd);
    }
    static char buffer[65536];
    std::size_t open = fds.size();
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            OutputKeeper& keeper = *owners[i];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n > 0) {
                keepOutput(keeper, buffer, static_cast<std::size_t>(n));
                continue;
            }
            finishOutput(keeper);
            close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    _exit(0);
}

struct HandOverAtExit {
    ~HandOverAtExit() {
        if (keepers.empty())
            return;
        std::vector<pollfd> fds;
        std::vector<OutputKeeper*> owners;
        for (auto& [fd, keeper] : keepers) {
            fds.push_back({fd, POLLIN, 0});
            owners.push_back(keeper.get());
        }
        const long openMax = sysconf(_SC_OPEN_MAX);
        const int fdLimit = static_cast<int>(openMax < 0 ? 1L << 20 : std::min(openMax, 1L << 20));
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        // A short-lived child forks the drainer and exits, so that it is no child of ours.
        const pid_t child = fork();
        if (child == 0) {
            setsid();
            if (_Fork() == 0)
                drainOutputs(fds, owners, fdLimit);
            _exit(0);
        }
        if (child > 0)
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
};
HandOverAtExit handOverAtExit; // its destructor runs as the program exits

// What the system launcher's starts share: the words and the launch made of them.
struct Prepared {
    std::vector<std::string> words;
    Launch launch;
};

// Splits the command line and readies the launch; false with errno set when it holds no
// program or cannot be run at all.
bool prepare(const std::string& commandLine, Prepared& out) {
    auto words = SplitCommandLine(commandLine);
    if (!words || words->empty()) {
        errno = EINVAL;
        return false;
    }
    if ((*words)[0].empty()) {
        errno = ENOENT;
        return false;
    }
    out.words = std::move(*words);
    Launch& launch = out.launch;
    launch.argv.reserve(out.words.size() + 1);
    for (const std::string& word : out.words) {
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
    launch.candidates = candidatesFor(out.words[0]);
    const long openMax = sysconf(_SC_OPEN_MAX);
    launch.fdLimit = static_cast<int>(openMax < 0 ? 1L << 20 : std::min(openMax, 1L << 20));
    return true;
}

// Opens the output file and the pipe to it; the keeper holds the read end and the file,
// and launch the write end. False, with nothing left open, when either cannot be had.
bool openOutput(const StartOptions& options, Launch& launch, OutputKeeper& keeper) {
    keeper.fileFd = openat(options.outputFolder, options.outputFile.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (keeper.fileFd < 0)
        return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        close(keeper.fileFd);
        unlinkat(options.outputFolder, options.outputFile.c_str(), 0);
        return false;
    }
    keeper.readFd = pipeFds[0];
    launch.outputFd = aboveStandard(pipeFds[1]);
    fcntl(keeper.readFd, F_SETFL, fcntl(keeper.readFd, F_GETFL) | O_NONBLOCK);
    keeper.cap = options.outputCap;
    keeper.cutNote = options.cutNote;
    keeper.noRoomNote = options.noRoomNote;
    return launch.outputFd >= 0;
}

class SystemProcessLauncher final : public ProcessLauncher {
public:
    bool start(const std::string& commandLine, int /*windowStyle*/) override {
        Prepared prepared;
        if (!prepare(commandLine, prepared))
            return false;
        const int rc = spawnDetached(prepared.launch);
        if (rc != 0) {
            errno = rc;
            return false;
        }
        return true;
    }

    bool startFollowed(const std::string& commandLine, int windowStyle, const StartOptions& options,
                       ProcessEndHandler ended) override {
        lastGroup = 0;
        if (!CanWatchDescriptors() || !havePidfds())
            return start(commandLine, windowStyle);
        reapUnfollowed();
        Prepared prepared;
        if (!prepare(commandLine, prepared))
            return false;
        auto keeper = std::make_unique<OutputKeeper>();
        if (!options.outputFile.empty() && !openOutput(options, prepared.launch, *keeper)) {
            for (const int fd : {keeper->readFd, keeper->fileFd})
                if (fd >= 0)
                    close(fd);
            keeper.reset(); // the output stays inherited
        }
        int pidfd = -1;
        pid_t pid = -1;
        const int rc = spawnFollowed(prepared.launch, pidfd, pid);
        if (prepared.launch.outputFd >= 0)
            close(prepared.launch.outputFd);
        if (rc != 0) {
            if (keeper && keeper->fileFd >= 0) {
                close(keeper->readFd);
                close(keeper->fileFd);
                unlinkat(options.outputFolder, options.outputFile.c_str(), 0);
            }
            errno = rc;
            return false;
        }
        if (keeper && keeper->fileFd >= 0) {
            const int readFd = keeper->readFd;
            keeper->watch = WatchDescriptor(readFd, [readFd] { outputReadable(readFd); });
            keepers[readFd] = std::move(keeper);
        }
        if (pidfd >= 0) {
            auto entry = std::make_unique<Followed>();
            entry->pidfd = pidfd;
            entry->pid = pid;
            entry->ended = std::move(ended);
            entry->watch = WatchDescriptor(pidfd, [pidfd] { followedEnded(pidfd); });
            if (entry->watch == 0) {
                // No watch: the end cannot be learnt; at least leave no zombie behind.
                unfollowed.push_back(pid);
                close(pidfd);
            } else {
                followed[pidfd] = std::move(entry);
                lastGroup = pid;
            }
        }
        return true;
    }

    int lastFollowedGroup() const override { return lastGroup; }
};

SystemProcessLauncher systemLauncher;
ProcessLauncher* installed = nullptr;

} // namespace

bool StartProcess(const std::string& commandLine, int windowStyle) {
    ProcessLauncher* launcher = installed ? installed : &systemLauncher;
    return launcher->start(commandLine, windowStyle);
}

bool StartFollowedProcess(const std::string& commandLine, int windowStyle,
                          const StartOptions& options, ProcessEndHandler ended) {
    ProcessLauncher* launcher = installed ? installed : &systemLauncher;
    return launcher->startFollowed(commandLine, windowStyle, options, std::move(ended));
}

int LastFollowedGroup() {
    const ProcessLauncher* launcher = installed ? installed : &systemLauncher;
    return launcher->lastFollowedGroup();
}

bool StopFollowedGroup(int group) {
    Followed* entry = followedLeading(group);
    if (!entry)
        return false;
    entry->stopped = true;
    killpg(entry->pid, SIGTERM);
    return true;
}

bool KillFollowedGroup(int group) {
    Followed* entry = followedLeading(group);
    if (!entry)
        return false;
    killpg(entry->pid, SIGKILL);
    return true;
}

int FollowedProcessCount() {
    return static_cast<int>(followed.size());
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
