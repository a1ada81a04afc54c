// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a followed program ended: its exit code, or the signal that killed it.
struct ProcessEnd {
    bool signalled = false;
    int code = 0; // the exit code, or the signal's number when signalled
};
using ProcessEndHandler = std::function<void(const ProcessEnd&)>;

// What a followed start may do besides starting.
struct StartOptions {
    // Not empty: the program's stdout and stderr go to a new file of this name (mode 0600),
    // read through a pipe on the event thread so that the program never waits on the file,
    // and cut at outputCap bytes, with cutNote written after the cut. Empty: they are
    // inherited. A file that cannot be made leaves them inherited too.
    std::string outputFile;
    // The folder a relative outputFile is made in: a descriptor, or AT_FDCWD.
    int outputFolder = AT_FDCWD;
    // The cap and the notes are the caller's; left unset, all of the output is kept.
    std::size_t outputCap = SIZE_MAX;
    std::string cutNote;
    // Written in place of cutNote when a write to the file failed (a full disk): what could
    // not be written is dropped, and as much of the file's end as the note needs gives way
    // to it, so that the file never ends silently short.
    std::string noRoomNote;
};

// Starts programs without waiting for them; tests install a recorder.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the command line detached; true when the program was started, false for an
    // empty or badly quoted command line or a program that cannot be run. The window
    // style (0 hidden, 1 normal, 2 minimised, 3 maximised, 4 and 6 not activated) is a
    // wish: Linux desktops give a starter no say over the new program's first window, so
    // the system launcher ignores it, and any value, unknown or negative, still starts.
    virtual bool start(const std::string& commandLine, int windowStyle) = 0;
    // Starts it as start does but as a child of ours, and calls ended on the event thread
    // once it has ended and been reaped. This default is start's, whose end is never told.
    virtual bool startFollowed(const std::string& commandLine, int windowStyle,
                               const StartOptions& /*options*/, ProcessEndHandler /*ended*/) {
        return start(commandLine, windowStyle);
    }
    // The process group of the program the latest successful startFollowed started (its
    // pid: it leads a session of its own), or 0 when that one is not followed.
    virtual int lastFollowedGroup() const { return 0; }
};

// Starts a command line through the installed launcher (by default the system's).
// The system launcher splits it with SplitCommandLine and runs it without a shell, so
// ";", "|", "$(...)" and backticks reach the program as plain characters; a program name
// without "/" is looked up on PATH. The program runs in a session of its own with stdin
// from /dev/null, inherits stdout, stderr and none of our other files, and is never a
// child of ours, so it leaves no zombie. Returns once the program has been executed or
// has failed to be; on failure errno tells why (ENOENT, EACCES, EINVAL for a command line
// that holds no program or cannot be split).
bool StartProcess(const std::string& commandLine, int windowStyle);
// Starts a command line through the installed launcher as StartProcess does, but the system
// launcher keeps the program as its child (still in a session of its own, stdin from
// /dev/null, none of our other files) and learns of its end through a process descriptor
// watched on the event thread, without polling: it reaps the program and calls ended there.
// The program's own children are not waited for; a program still running when we exit keeps
// running. Without a descriptor watch service (CanWatchDescriptors) the program starts as
// StartProcess starts it and ended is never called.
bool StartFollowedProcess(const std::string& commandLine, int windowStyle,
                          const StartOptions& options, ProcessEndHandler ended);
// The process group of the program the latest successful StartFollowedProcess started, or 0
// when it is not followed (no descriptor watch, a launcher that does not follow).
int LastFollowedGroup();
// Sends SIGTERM to the whole process group of a followed program that has not yet been
// reaped (so the group's number is still its own) and marks it as stopped: once its leader
// ends, before it is reaped, what is left of the group gets SIGKILL. False when no such
// program is followed.
bool StopFollowedGroup(int group);
// Sends SIGKILL to the whole process group of a followed program not yet reaped; false when
// no such program is followed.
bool KillFollowedGroup(int group);
// How many followed programs have not yet been reaped; a seam for tests.
int FollowedProcessCount();
// Installs a launcher that outlives its use; nullptr restores the system's.
void setProcessLauncher(ProcessLauncher* launcher);

// Splits a command line into words as a POSIX shell does, without expanding anything:
// blanks (space, tab, line breaks) separate words; single quotes keep everything up to the
// next single quote literally; double quotes group, and inside them a backslash escapes
// only '"', '\', '$' and '`' (before any other character it stays); outside quotes a
// backslash takes the next character literally. Quotes that touch a word join it, and ""
// or '' alone is an empty word. Returns nullopt for an unterminated quote or a backslash
// at the very end; a text of blanks only gives no words.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine);

// The file that starting a program of that name runs: a name holding "/" stands as it is;
// any other is looked for in the folders of PATH in order (an empty entry is the current
// folder; without PATH, /bin and /usr/bin), as the process start looks it up. Returns the
// path of an executable regular file; nullopt with errno ENOENT when there is none, or
// EACCES when a file was found that cannot be executed.
std::optional<std::string> FindProgram(const std::string& program);

} // namespace platform
