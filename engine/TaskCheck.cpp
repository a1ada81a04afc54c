// SPDX-License-Identifier: MIT
#include "TaskCheck.h"

#include "CatchUp.h"
#include "DueRule.h"
#include "Flag.h"
#include "JobResults.h"
#include "NextStart.h"
#include "TaskEdit.h"
#include "modmain.h"
#include "platform/Clock.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace {

const char* const kUsage =
    "Usage: ticklane [--start | --check [FILE] | --next [FILE] | --status [FILE] | --version |\n"
    "                 --help]\n"
    "  (none)     open the window, with the timer stopped\n"
    "  --start    start the timer at once, as Start Timer does (for a start at login)\n"
    "  --check    tell what is wrong in the task file, one line a problem\n"
    "  --next     list every job with its next start, soonest first\n"
    "  --status   list every job with its last result and next start; exit code 1 when a\n"
    "             job's last run failed\n"
    "  --version  print the version\n"
    "FILE is Ticklane.ini beside the program unless named.\n"
    "--check, --next and --status need no display.\n";

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The task file, loaded as the program loads it; throws saying why it cannot be.
std::unique_ptr<IniFile> loadTasks(const std::string& path) {
    if (!platform::FileExists(path))
        throw std::runtime_error(path + ": no such task file");
    auto tasks = std::make_unique<IniFile>();
    try {
        tasks->setName(path);
    } catch (const ErrorValue& e) {
        throw std::runtime_error(path + ": " + e.description());
    }
    if (tasks->Count() < 1)
        throw std::runtime_error(path + ": no sections, so no jobs");
    return tasks;
}

// Each run log entry is keyed by the job's description, so it must read back as a key.
void checkDescription(const std::string& name, std::vector<std::string>& problems) {
    const auto fault = DescriptionFaultOf(name);
    if (!fault || fault->kind != DescriptionFault::Character)
        return;
    if (!fault->atStart)
        problems.push_back("[" + name +
                           "] the run log cannot hold this description: it holds \"=\"");
    else
        problems.push_back("[" + name +
                           "] the run log cannot hold this description: it starts with \"[\" "
                           "or \";\"");
}

// The keys a check and --next read of a job: the weekdays in the order of kWeekdayKeys,
// then these three.
constexpr std::size_t kHasRunTodayKey = 7;
constexpr std::size_t kCommandLineKey = 8;
constexpr std::size_t kCatchUpKey = 9;
// Written small, as a key folds.
constexpr std::array<std::string_view, 10> kKnownKeys{
    "monday",   "tuesday", "wednesday",   "thursday",    "friday",
    "saturday", "sunday",  "hasruntoday", "commandline", "catchup"};
using KnownEntries = std::array<const IniItem*, kKnownKeys.size()>;

// Whether name, of key's length, is the known key in any letter case. The keys are letters
// alone, and a byte with 0x20 set is a small letter only when it is a letter of either case.
bool isKey(std::string_view name, std::string_view key) {
    for (std::size_t i = 0; i < key.size(); ++i)
        if ((name[i] | 0x20) != key[i])
            return false;
    return true;
}

// The place in kKnownKeys of the key name, in any letter case; kKnownKeys.size() for another
// key. Told apart by length and first letter, then compared whole.
std::size_t knownKeyOf(std::string_view name) {
    std::size_t key = kKnownKeys.size();
    const char first = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
    switch (name.size()) {
    case 6: // Monday, Friday, Sunday
        key = first == 'm' ? 0 : first == 'f' ? 4 : first == 's' ? 6 : key;
        break;
    case 7: // Tuesday, CatchUp
        key = first == 't' ? 1 : first == 'c' ? kCatchUpKey : key;
        break;
    case 8: // Thursday, Saturday
        key = first == 't' ? 3 : first == 's' ? 5 : key;
        break;
    case 9: // Wednesday
        key = 2;
        break;
    case 11: // HasRunToday, CommandLine
        key = first == 'h' ? kHasRunTodayKey : first == 'c' ? kCommandLineKey : key;
        break;
    default:
        break;
    }
    if (key < kKnownKeys.size() && !isKey(name, kKnownKeys[key]))
        key = kKnownKeys.size();
    return key;
}

// The job's entry of each known key (nullptr where it has none), found in one walk over its
// entries: a search of the section for each key costs ten times as much over a big file.
// A section holds a key once, in any letter case, as FindEntry finds it.
KnownEntries knownEntriesOf(const iniSection& job) {
    KnownEntries found{};
    for (const IniItem& entry : job) {
        const std::size_t key = knownKeyOf(entry.Name);
        if (key < found.size() && !found[key])
            found[key] = &entry;
    }
    return found;
}

// Whether each weekday value met reads as a time: jobs mostly share a few values, and
// parsing one costs more than looking it up.
using WeekdayReadings = std::unordered_map<std::string, bool>;

bool isWeekdayValue(const std::string& value, WeekdayReadings& readings) {
    const auto known = readings.find(value);
    if (known != readings.end())
        return known->second;
    const bool reads = IsWeekdayValue(value);
    readings.emplace(value, reads);
    return reads;
}

// What a search for each program name found: 0, or the errno of the failure. Jobs often
// share a program, and a search costs a system call for each folder on PATH.
using ProgramSearches = std::unordered_map<std::string, int>;

int searchProgram(const std::string& program, ProgramSearches& searches) {
    const auto known = searches.find(program);
    if (known != searches.end())
        return known->second;
    const int found = platform::FindProgram(program) ? 0 : errno;
    searches.emplace(program, found);
    return found;
}

void checkCommandLine(const std::string& prefix, const IniItem* entry,
                      std::vector<std::string>& problems, ProgramSearches& searches) {
    if (!entry || entry->Value.empty()) {
        problems.push_back(prefix + "has no CommandLine, so every start fails");
        return;
    }
    const auto words = platform::SplitCommandLine(entry->Value);
    if (!words) {
        problems.push_back(prefix + "CommandLine has a quote that is not closed or ends in \"\\\"");
        return;
    }
    if (words->empty() || words->front().empty()) {
        problems.push_back(prefix + "CommandLine names no program");
        return;
    }
    const std::string& program = words->front();
    const int error = searchProgram(program, searches);
    if (error == 0)
        return;
    const bool onPath = program.find('/') == std::string::npos;
    if (error == EACCES)
        problems.push_back(prefix + "CommandLine: " + quoted(program) +
                           (onPath ? " is on PATH but not executable" : " is not executable"));
    else if (error == ENOENT || error == ENOTDIR)
        problems.push_back(prefix + "CommandLine: " + quoted(program) +
                           (onPath ? " is not found on PATH" : " does not exist"));
    else
        problems.push_back(prefix + "CommandLine: " + quoted(program) + ": " +
                           std::strerror(error));
}

// What the check reads once for all jobs.
struct CheckMemo {
    ProgramSearches searches;
    WeekdayReadings weekdays;
};

void checkJob(const iniSection& job, std::vector<std::string>& problems, CheckMemo& memo) {
    const std::string prefix = "[" + job.Name + "] ";
    const KnownEntries entries = knownEntriesOf(job);
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        const IniItem* entry = entries[day];
        if (entry && !isWeekdayValue(entry->Value, memo.weekdays))
            problems.push_back(prefix + kWeekdayKeys[day] + "=" + entry->Value +
                               " is not a time of day");
    }
    const IniItem* flag = entries[kHasRunTodayKey];
    if (!flag)
        problems.push_back(prefix + "has no HasRunToday entry, so it is never started");
    else if (!ReadFlag(flag->Value))
        problems.push_back(prefix + "HasRunToday=" + flag->Value +
                           " is neither True nor False and counts as True");
    if (const IniItem* entry = entries[kCatchUpKey];
        entry && ReadCatchUp(&entry->Value).state == CatchUpLimit::State::Unreadable)
        problems.push_back(prefix + "CatchUp=" + entry->Value +
                           " is not a limit of H:MM up to 23:59, so no missed start is made up");
    checkCommandLine(prefix, entries[kCommandLineKey], problems, memo.searches);
}

// "now", or the days, hours and minutes to go, as "2d 3h 5min" or "45min".
std::string timeLeft(std::int64_t minutes) {
    if (minutes == 0)
        return "now";
    const std::int64_t days = minutes / (24 * 60);
    const std::int64_t hours = minutes / 60 % 24;
    std::string text;
    if (days > 0)
        text += std::to_string(days) + "d ";
    if (days > 0 || hours > 0)
        text += std::to_string(hours) + "h ";
    return text + std::to_string(minutes % 60) + "min";
}

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The line as EscapeControlBytes shows it and a line break; nearly every line holds no
// control byte and is written without a copy.
void writeLine(std::ostream& out, const std::string& line) {
    if (std::none_of(line.begin(), line.end(), isControlByte))
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    else
        out << EscapeControlBytes(line);
    out.put('\n');
}

std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// The kept last start of each job, by folded description, read from the results file
// beside the task file without loading the store, which would write that file.
std::unordered_map<std::string, DateTime> keptLastStarts(const std::string& taskFile) {
    std::unordered_map<std::string, DateTime> starts;
    for (const JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(taskFile)))
        if (record.lastStart)
            starts[platform::foldedAscii(record.description)] = *record.lastStart;
    return starts;
}

// The start the next tick makes up for a missed time, as a Ticklane started now would;
// nullopt when it makes up nothing for the job.
std::optional<DateTime> pendingCatchUp(iniSection& job,
                                       const std::unordered_map<std::string, DateTime>& lastStarts,
                                       const DateTime& now) {
    const CatchUpLimit limit = CatchUpLimitOf(job);
    if (limit.state != CatchUpLimit::State::Limit || !FindEntry(job, "HasRunToday"))
        return std::nullopt;
    const auto last = lastStarts.find(platform::foldedAscii(job.Name));
    const CatchUpStep step =
        CatchUpOf(WeekTimesOf(job), limit.minutes,
                  last == lastStarts.end() ? std::nullopt : std::optional<DateTime>(last->second),
                  std::nullopt, now);
    if (step.action != CatchUpStep::Action::Start)
        return std::nullopt;
    return step.missed;
}

} // namespace

std::vector<std::string> CheckTaskFile(const std::string& path) {
    // The jobs and the section names come from one read of the file, not one each.
    const platform::ProfileReadScope oneRead(path);
    const std::unique_ptr<IniFile> tasks = loadTasks(path);
    std::vector<std::string> problems;
    for (const std::string& copy : platform::InterruptedWriteCopiesOf(path))
        problems.push_back(copy +
                           ": a write of the task file was interrupted and this copy holds its "
                           "text from before; compare the two, keep the right text in the task "
                           "file and remove the copy");
    // The model keeps the first section of a name; a later one is never read.
    std::unordered_map<std::string, std::string> firstOfName;
    CheckMemo memo;
    for (const std::string& name : SectionNamesInFile(path, "CheckTaskFile")) {
        checkDescription(name, problems);
        const auto [first, isNew] = firstOfName.emplace(platform::foldedAscii(name), name);
        if (!isNew) {
            problems.push_back("[" + name + "] is hidden by the job [" + first->second +
                               "] before it: one job per description, so this one never runs");
            continue;
        }
        try {
            checkJob(tasks->Item(name), problems, memo);
        } catch (const ErrorValue&) {
            // A name the model could not read back: it holds no job to check.
        }
    }
    return problems;
}

std::vector<std::string> ListNextStarts(const std::string& path, const DateTime& now) {
    const std::unique_ptr<IniFile> tasks = loadTasks(path);
    struct Row {
        NextStart next;
        std::string job;
    };
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(tasks->Count()));
    const auto lastStarts = keptLastStarts(path);
    for (iniSection& job : *tasks) {
        if (const auto missed = pendingCatchUp(job, lastStarts, now)) {
            DateTime minute = now;
            minute.second = 0;
            rows.push_back(
                {{minute, 0, FormatWeekday(now).substr(0, 3) + " " + FormatShortTime(now), {}},
                 job.Name + " (catch-up for " + MissedTimeText(*missed, now) + ")"});
            continue;
        }
        // As JobTimesOf reads them, from one walk over the job's entries.
        const KnownEntries entries = knownEntriesOf(job);
        JobTimes times;
        for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
            if (entries[day])
                times.weekdays[day] = entries[day]->Value;
        if (entries[kHasRunTodayKey])
            times.hasRunToday = entries[kHasRunTodayKey]->Value;
        rows.push_back({NextStartOf(times, now), job.Name});
    }
    // The rows stay where they are; only their order is sorted.
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&rows](std::uint32_t i, std::uint32_t j) {
        const auto& a = rows[i].next.when;
        const auto& b = rows[j].next.when;
        if (a && b)
            return *a < *b;
        return a.has_value() && !b;
    });

    std::vector<std::array<std::string, 3>> table;
    table.reserve(rows.size() + 1);
    table.push_back({"NEXT", "LEFT", "JOB"});
    for (const std::uint32_t i : order) {
        Row& row = rows[i];
        if (row.next.when)
            table.push_back(
                {std::move(row.next.text), timeLeft(row.next.minutesAhead), std::move(row.job)});
        else
            table.push_back(
                {std::move(row.next.text), "-", std::move(row.job) + " (" + row.next.reason + ")"});
    }
    std::size_t nextWidth = 0;
    std::size_t leftWidth = 0;
    for (const auto& cells : table) {
        nextWidth = std::max(nextWidth, cells[0].size());
        leftWidth = std::max(leftWidth, cells[1].size());
    }
    std::vector<std::string> lines;
    lines.reserve(table.size());
    for (auto& cells : table) {
        std::string line = padded(std::move(cells[0]), nextWidth + 2);
        line += padded(std::move(cells[1]), leftWidth + 2);
        line += cells[2];
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// The result's words, with the date of its last event when that is not today's, since the
// command line may be read days later.
std::string statusWords(const JobResult& result, const DateTime& now) {
    const bool ended =
        result.kind == JobResult::Kind::Exited || result.kind == JobResult::Kind::Signalled;
    const DateTime& when = ended ? result.ended : result.started;
    std::string words = ResultWords(result);
    if (when.year != now.year || when.month != now.month || when.day != now.day)
        words += " on " + std::to_string(when.month) + "/" + std::to_string(when.day) + "/" +
                 std::to_string(when.year);
    return words;
}

} // namespace

std::vector<std::string> ListJobStatus(const std::string& path, const DateTime& now, bool& bad) {
    bad = false;
    const std::unique_ptr<IniFile> tasks = loadTasks(path);
    std::unordered_map<std::string, JobResult> results;
    for (JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(path)))
        results[platform::foldedAscii(record.description)] = std::move(record.result);

    std::vector<std::array<std::string, 3>> table{{"JOB", "LAST RESULT", "NEXT START"}};
    const auto lastStarts = keptLastStarts(path);
    for (iniSection& job : *tasks) {
        const auto found = results.find(platform::foldedAscii(job.Name));
        std::string last = "-";
        if (found != results.end()) {
            last = statusWords(found->second, now);
            bad = bad || IsBadResult(found->second);
        }
        // A missed time not made up yet: the next tick's catch-up, or one too late.
        const auto start = lastStarts.find(platform::foldedAscii(job.Name));
        if (const std::string missed = PendingCatchUpWords(
                job, start == lastStarts.end() ? std::nullopt : std::optional(start->second), now);
            !missed.empty())
            last = (last == "-" ? "" : last + "; ") + missed;
        table.push_back({job.Name, last, NextStartWords(NextStartOf(JobTimesOf(job), now), now)});
    }
    std::size_t jobWidth = 0;
    std::size_t lastWidth = 0;
    for (const auto& cells : table) {
        jobWidth = std::max(jobWidth, cells[0].size());
        lastWidth = std::max(lastWidth, cells[1].size());
    }
    std::vector<std::string> lines;
    for (const auto& cells : table)
        lines.push_back(padded(cells[0], jobWidth + 2) + padded(cells[1], lastWidth + 2) +
                        cells[2]);
    return lines;
}

const char* const kNoDisplayMessage =
    "ticklane: no display found (DISPLAY and WAYLAND_DISPLAY are unset), so no window can "
    "open; --check, --next and --status work without one";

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
    else
        return {CommandForm::Unknown, {}, first};
    std::size_t used = 1;
    // An argument that starts with "-" is an option misplaced, never a file name.
    const bool takesFile = command.form == CommandForm::Check ||
                           command.form == CommandForm::Next || command.form == CommandForm::Status;
    if (takesFile && arguments.size() > 1 && !arguments[1].starts_with('-'))
        command.file = arguments[used++];
    if (arguments.size() > used)
        return {CommandForm::Unknown, {}, arguments[used]};
    return command;
}

std::string EscapeControlBytes(const std::string& text) {
    static const char* const kHex = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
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
    const auto set = [](const char* value) { return value && *value; };
    return set(qtPlatform) || set(display) || set(waylandDisplay);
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
        bool bad = false;
        const std::vector<std::string> lines =
            command.form == CommandForm::Check ? CheckTaskFile(path)
            : command.form == CommandForm::Status
                ? ListJobStatus(path, platform::clock().now(), bad)
                : ListNextStarts(path, platform::clock().now());
        for (const std::string& line : lines)
            writeLine(out, line);
        if (command.form == CommandForm::Status)
            return bad ? 1 : 0;
        return command.form == CommandForm::Check && !lines.empty() ? 1 : 0;
    } catch (const std::exception& e) {
        err << "ticklane: " << EscapeControlBytes(e.what()) << '\n';
        return 1;
    }
}
