// SPDX-License-Identifier: MIT
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// What the arguments (without the program's name) ask for. The two window forms are
// main's: no arguments opens the window, "--start" starts the timer at once as Start
// Timer does; every other form answers on the command line (RunTaskCommand).
enum class CommandForm {
    Window,
    StartedWindow,
    Check,
    Next,
    Help,
    Version,
    Unknown,
    Status,
    History
};
struct CommandLine {
    CommandForm form = CommandForm::Window;
    std::string job;      // --history: the job named, else empty (all jobs)
    std::string file;     // --check, --next, --status or --history: the task file named, else empty
    std::string argument; // Unknown: the first argument not understood
};
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Runs the program's command-line form, arguments without the program's name:
// "--check [FILE]" prints CheckTaskFile and returns 1 when it found anything, else 0;
// "--next [FILE]" prints ListNextStarts and returns 0; FILE is Ticklane.ini beside the
// program unless named. A file that does not load is told on err and returns 1; "--help"
// or "-h" prints the usage and "--version" or "-V" the version on out and return 0; any
// other arguments, the window forms included, name the first one not understood and print
// the usage on err and return 2. Control bytes in what is printed are shown as "\x1b".
// "--status [FILE]" prints ListJobStatus and returns 1 when a job's last run went badly;
// "--history [JOB] [FILE]" prints ListRunHistory (an empty JOB for all jobs) and returns 1
// when the newest run of a job shown went badly.
int RunTaskCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The text with each control byte (below 0x20, and 0x7f) written as "\xHH", so that a
// task file cannot move the cursor, retitle or clear the terminal; other bytes, UTF-8
// text among them, stay as they are.
std::string EscapeControlBytes(const std::string& text);

// Whether a window system is named for the window to open on: a platform plugin chosen
// by QT_QPA_PLATFORM, or an X (DISPLAY) or Wayland (WAYLAND_DISPLAY) display. Each
// argument is that variable's value, nullptr when unset; an empty value counts as unset.
bool DisplayNamed(const char* qtPlatform, const char* display, const char* waylandDisplay);

// The one line told on stderr when DisplayNamed is false.
extern const char* const kNoDisplayMessage;

// What a window would open on, from the environment: each a variable's value, nullptr when
// unset; runtimeDir is XDG_RUNTIME_DIR, where a Wayland display's socket lies.
struct DisplayEnvironment {
    const char* qtPlatform = nullptr;
    const char* display = nullptr;
    const char* waylandDisplay = nullptr;
    const char* runtimeDir = nullptr;
};
// Why no window can open, in one line for stderr naming each display and what is wrong
// with it; empty when a display named answers, or when QT_QPA_PLATFORM leaves the choice
// to Qt. An X display on another machine is not asked and counts as answering.
std::string DisplayProblem(const DisplayEnvironment& environment);
