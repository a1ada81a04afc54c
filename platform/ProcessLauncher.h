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
    // Starts the command line detached; true when the program was started. The window
    // style (0 hidden, 1 normal, 2 minimised, 3 maximised, 4 and 6 not activated) is a
    // wish that desktops without such window states ignore.
    virtual bool start(const std::string& commandLine, int windowStyle) = 0;
};

// Starts a command line through the installed launcher (by default the system's).
bool StartProcess(const std::string& commandLine, int windowStyle);
// Installs a launcher that outlives its use; nullptr restores the system's.
void setProcessLauncher(ProcessLauncher* launcher);

// Splits a command line into words by the usual quoting rules: blanks separate words,
// double and single quotes group, a backslash escapes the next character (inside
// single quotes it is literal). Returns nullopt for an unterminated quote.
std::optional<std::vector<std::string>> SplitCommandLine(const std::string& commandLine);

} // namespace platform
