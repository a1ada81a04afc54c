// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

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
