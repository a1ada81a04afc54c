// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include "TaskLines.h"
#include "TaskListings.h"
#include "modmain.h"
#include "platform/Clock.h"
#include "platform/DisplayProbe.h"

#include <charconv>
#include <ostream>
#include <stdexcept>

using namespace task_detail;

namespace {

// Printed on out with exit code 0 when asked for by --help, and on err with exit code 2 after an
// argument that is not understood.
const char* const kUsage =
    "Usage: ticklane [--start | --check [FILE] | --next [FILE] | --status [FILE] |\n"
    "                 --history [JOB] [FILE] | --version | --help]\n"
    "  (none)     open the window, with the timer stopped\n"
    "  --start    start the timer at once, as Start Timer does (for a start at login)\n"
    "  --check    tell what is wrong in the task file, one line a problem\n"
    "  --next     list every job with its next start, soonest first\n"
    "  --status   list every job with its last result and next start; exit code 1 when a\n"
    "             job's last run failed or Ticklane.results cannot be written\n"
    "  --history  list the kept runs of JOB (of every job when it is left out or \"\"),\n"
    "             newest first: job, due, started, ended, result, what started it; exit\n"
    "             code 1 when the newest run of a job listed failed\n"
    "  --version  print the version\n"
    "FILE is Ticklane.ini beside the program unless named.\n"
    "--check, --next, --status and --history need no display.\n"
    "Ticklane.ini, AppSettings.ini, the results, the history and the kept output lie beside\n"
    "the program; where its folder is not writable (installed as a package), in\n"
    "$XDG_CONFIG_HOME/ticklane (~/.config/ticklane), made at the first start from the\n"
    "sample files.\n";

} // namespace

// Complete with its "ticklane: " prefix and its advice, so DisplayProblem returns it as it stands.
const char* const kNoDisplayMessage =
    "ticklane: no display found (DISPLAY and WAYLAND_DISPLAY are unset), so no window can "
    "open; --check, --next, --status and --history work without one";

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        return {};
    const std::string& first = arguments[0];
    CommandLine command;
    if (first == "--start")
        command.form = CommandForm::StartedWindow;
    else if (first == "--help" || first == "-h")
        command.form = CommandForm::Help;
    else if (first == "--version" || first == "-V")
        command.form = CommandForm::Version;
    else if (first == "--check" || first == "--next")
        command.form = first == "--check" ? CommandForm::Check : CommandForm::Next;
    else if (first == "--status")
        command.form = CommandForm::Status;
    else if (first == "--history")
        command.form = CommandForm::History;
    else
        return {CommandForm::Unknown, {}, {}, first};
    // The index of the next argument not yet taken. Whatever is still left at the end makes the
    // command Unknown.
    std::size_t used = 1;
    // An argument that starts with "-" is an option misplaced, never a file name.
    const bool takesFile = command.form == CommandForm::Check ||
                           command.form == CommandForm::Next || command.form == CommandForm::Status;
    // An empty argument is taken as the job, which is how a file can be named for every job:
    // --history "" other.ini. With --history other.ini alone, the name is read as a job, not as a
    // file.
    if (command.form == CommandForm::History && arguments.size() > used &&
        !arguments[used].starts_with('-'))
        command.job = arguments[used++];
    if ((takesFile || command.form == CommandForm::History) && arguments.size() > used &&
        !arguments[used].starts_with('-'))
        command.file = arguments[used++];
    // The first argument left over is the one reported: b.ini for --next a.ini b.ini, and --next
    // for --check --next.
    if (arguments.size() > used)
        return {CommandForm::Unknown, {}, {}, arguments[used]};
    return command;
}

std::string EscapeControlBytes(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // The digits are looked up through an unsigned value, as a plain char may be negative and
        // would index outside the table. Byte 0x1b gives digits 1 and b, shown as \x1b.
        const auto byte = static_cast<unsigned char>(c);
        if (isControlByte(c)) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    return shown;
}

bool DisplayNamed(const char* qtPlatform, const char* display, const char* waylandDisplay) {
    // A variable set to nothing counts as unset, the same as a null pointer.
    const auto set = [](const char* value) { return value && *value; };
    return set(qtPlatform) || set(display) || set(waylandDisplay);
}

namespace {

// Why the X display named (":0", "unix:0.1", "localhost:10.0") cannot be reached; empty when
// its server answers or it lies on another machine (or at a socket path, which Xlib alone
// reads). A local server listens in the abstract
// namespace, on the socket in /tmp/.X11-unix, or both.
std::string xDisplayProblem(const std::string& display) {
    // The last colon is the one that counts, so a host part that holds colons itself stays whole.
    const std::size_t colon = display.rfind(':');
    // Stays -1 when there is no colon or no number can be read, and the one test below then
    // refuses the name.
    int number = -1;
    if (colon != std::string::npos) {
        const char* first = display.data() + colon + 1;
        const char* last = display.data() + display.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // Digits may be followed only by the end or a dot, so ":0" and ":0.1" both give 0, while
        // ":" and ":0x" are refused. ":-1" parses, but falls to the same test for a negative
        // number.
        if (error != std::errc() || end == first || (end != last && *end != '.'))
            number = -1;
    }
    if (number < 0)
        return "the display " + display + " (DISPLAY) is not a display name such as :0";
    const std::string host = display.substr(0, colon);
    // True from the start, so a host that is not probed below is reported as no problem.
    bool answers = true;
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // One answering socket is enough, and the second is tried only when the first does not
        // answer.
        answers = platform::UnixSocketAnswers(socket, true) || platform::UnixSocketAnswers(socket);
    } else if (host == "localhost" || host == "127.0.0.1") {
        // X servers on TCP listen at 6000 plus the display number, so localhost:10.0 is probed at
        // port 6010.
        answers = platform::LoopbackPortAnswers(6000 + number);
    }
    return answers ? std::string() : "no X server is running on display " + display + " (DISPLAY)";
}

// Why the Wayland display named cannot be reached: a name is a socket in the runtime folder,
// a path a socket of its own.
std::string waylandDisplayProblem(const std::string& name, const char* runtimeDir) {
    std::string socket = name;
    // Only a bare name needs the runtime folder: wayland-0 under /run/user/1000 becomes
    // /run/user/1000/wayland-0. An absolute path is used as it is, even with runtimeDir null.
    if (!name.starts_with('/')) {
        if (!runtimeDir || !*runtimeDir)
            return "the Wayland display " + name + " (WAYLAND_DISPLAY) has no socket, as " +
                   "XDG_RUNTIME_DIR is unset";
        socket = std::string(runtimeDir) + "/" + name;
    }
    if (platform::UnixSocketAnswers(socket))
        return {};
    return "the Wayland display " + name + " (WAYLAND_DISPLAY) has no socket at " + socket;
}

} // namespace

std::string DisplayProblem(const DisplayEnvironment& environment) {
    const auto set = [](const char* value) { return value && *value; };
    if (!DisplayNamed(environment.qtPlatform, environment.display, environment.waylandDisplay))
        return kNoDisplayMessage;
    // A Qt platform named outright is left to Qt and nothing is probed, since one such as
    // offscreen needs no display server.
    if (set(environment.qtPlatform))
        return {};
    std::vector<std::string> problems;
    for (const bool x : {true, false}) {
        const char* named = x ? environment.display : environment.waylandDisplay;
        // A variable that is not set is no problem in itself; only a display that was named can be
        // reported as unreachable.
        if (!set(named))
            continue;
        std::string problem =
            x ? xDisplayProblem(named) : waylandDisplayProblem(named, environment.runtimeDir);
        if (problem.empty())
            return {}; // one that answers is enough; Qt finds it
        problems.push_back(std::move(problem));
    }
    // problems[0] exists: the checks above leave at least one display named, and each one named
    // has either returned or added its problem.
    std::string line = "ticklane: " + problems[0];
    for (std::size_t i = 1; i < problems.size(); ++i)
        line += ", and " + problems[i];
    // The names come from the environment and may hold control bytes, so the line is escaped
    // before it reaches a terminal.
    return EscapeControlBytes(line) +
           ", so no window can open; --check, --next and --status work without one";
}

int RunTaskCommand(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
    const CommandLine command = ParseCommandLine(arguments);
    switch (command.form) {
    case CommandForm::Help:
        out << kUsage;
        return 0;
    case CommandForm::Version:
        out << "Ticklane " TICKLANE_VERSION "\n";
        return 0;
    case CommandForm::Check:
    case CommandForm::Next:
    case CommandForm::Status:
    case CommandForm::History:
        // These four go on to the shared part below the switch, which finds the file, collects the
        // lines and sets the exit code.
        break;
    case CommandForm::Window:
    case CommandForm::StartedWindow:
    case CommandForm::Unknown: {
        // The window forms are main's and not answered here.
        if (arguments.empty())
            err << "ticklane: no command given";
        else
            err << "ticklane: unknown argument "
                << quoted(EscapeControlBytes(command.form == CommandForm::Unknown ? command.argument
                                                                                  : arguments[0]));
        err << '\n' << kUsage;
        return 2;
    }
    }
    const std::string path = command.file.empty() ? TaskFilePath() : command.file;
    try {
        // Every line is made before the first is written: a file that does not load prints
        // nothing on out.
        Lines lines(out);
        // Only the history and status listings set this; it becomes their exit code once the lines
        // are out.
        bool bad = false;
        if (command.form == CommandForm::Check) {
            checkTasks(path, lines);
        } else if (command.form == CommandForm::Next) {
            listNextStarts(path, platform::clock().now(), lines);
        } else if (command.form == CommandForm::History) {
            // It throws, if at all, before its first line.
            listRunHistory(path, command.job, lines, bad);
        } else {
            for (const std::string& line : ListJobStatus(path, platform::clock().now(), bad))
                lines.add(line);
        }
        // Reached only when the listing has not thrown. Until then the output sits in lines, so a
        // failure leaves out empty and shows on err alone.
        lines.flush();
        out.flush();
        if (command.form == CommandForm::Status || command.form == CommandForm::History)
            return bad ? 1 : 0;
        // For --check each line is a problem, so a single one gives 1. The count is read after the
        // flush, so Lines has to keep its tally through it. --next gives 0 however many jobs it
        // lists.
        return command.form == CommandForm::Check && lines.count() > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        // The message may quote text from the task file or its path, so its control bytes are
        // escaped too. The exit code is the 1 that a problem found also gives; the line on err
        // tells the two apart.
        err << "ticklane: " << EscapeControlBytes(e.what()) << '\n';
        return 1;
    }
}
