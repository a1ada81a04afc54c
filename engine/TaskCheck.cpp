// SPDX-License-Identifier: MIT
#include "TaskCheck.h"

#include "CatchUp.h"
#include "RunControl.h"
#include "DueRule.h"
#include "Flag.h"
#include "JobResults.h"
#include "JobState.h"
#include "NextStart.h"
#include "RunHistory.h"
#include "TaskEdit.h"
#include "modTime.h"
#include "modmain.h"
#include "platform/Clock.h"
#include "platform/DisplayProbe.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"
#include "profile/text/FoldedIndex.h"
#include "profile/text/ProfileText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

namespace {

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
void checkDescription(std::string_view name, std::vector<std::string>& problems) {
    // Only "=", "[" and ";" make the fault told here.
    if (name.find_first_of("=[;") == std::string_view::npos)
        return;
    const auto fault = DescriptionFaultOf(name);
    if (!fault || fault->kind != DescriptionFault::Character)
        return;
    if (!fault->atStart)
        problems.push_back("[" + std::string(name) +
                           "] the run log cannot hold this description: it holds \"=\"");
    else
        problems.push_back("[" + std::string(name) +
                           "] the run log cannot hold this description: it starts with \"[\" "
                           "or \";\"");
}

// The keys a check and --next read of a job: the weekdays in the order of kWeekdayKeys,
// then these three.
constexpr std::size_t kHasRunTodayKey = 7;
constexpr std::size_t kCommandLineKey = 8;
constexpr std::size_t kCatchUpKey = 9;
constexpr std::size_t kTimeLimitKey = 10;
constexpr std::size_t kIfRunningKey = 11;
constexpr std::size_t kRetryKey = 12;
constexpr std::size_t kRetryAfterKey = 13;
// Written small, as a key folds.
constexpr std::array<std::string_view, 14> kKnownKeys{
    "monday",    "tuesday",   "wednesday", "thursday",   "friday",
    "saturday",  "sunday",    "hasruntoday", "commandline", "catchup",
    "timelimit", "ifrunning", "retry",     "retryafter"};

// Whether name, of key's length, is the known key in any letter case. The keys are letters
// alone, and a byte with 0x20 set is a small letter only when it is a letter of either case.
// Compared a word at a time: the keys are 6 to 11 bytes long, so two words that may overlap
// cover each.
template <class Word> Word wordAt(std::string_view text, std::size_t at) {
    Word word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

template <class Word> bool isKeyByWords(std::string_view name, std::string_view key) {
    Word small;
    std::memset(&small, 0x20, sizeof small);
    const std::size_t last = key.size() - sizeof(Word);
    return (wordAt<Word>(name, 0) | small) == wordAt<Word>(key, 0) &&
           (wordAt<Word>(name, last) | small) == wordAt<Word>(key, last);
}

bool isKey(std::string_view name, std::string_view key) {
    return key.size() >= sizeof(std::uint64_t) ? isKeyByWords<std::uint64_t>(name, key)
                                               : isKeyByWords<std::uint32_t>(name, key);
}

// The place in kKnownKeys of the key name, in any letter case; kKnownKeys.size() for another
// key. Told apart by length and first letter, then compared whole.
std::size_t knownKeyOf(std::string_view name) {
    std::size_t key = kKnownKeys.size();
    const char first = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
    switch (name.size()) {
    case 5: // Retry
        key = first == 'r' ? kRetryKey : key;
        break;
    case 6: // Monday, Friday, Sunday
        key = first == 'm' ? 0 : first == 'f' ? 4 : first == 's' ? 6 : key;
        break;
    case 7: // Tuesday, CatchUp
        key = first == 't' ? 1 : first == 'c' ? kCatchUpKey : key;
        break;
    case 8: // Thursday, Saturday
        key = first == 't' ? 3 : first == 's' ? 5 : key;
        break;
    case 9: // Wednesday, TimeLimit, IfRunning
        key = first == 'w' ? 2 : first == 't' ? kTimeLimitKey : first == 'i' ? kIfRunningKey : key;
        break;
    case 10: // RetryAfter
        key = first == 'r' ? kRetryAfterKey : key;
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

// Of each known key, the value of the job's last line of it (a key written twice takes the
// later line, as the model holds it); nullopt where the job has none.
using KnownValues = std::array<std::optional<std::string_view>, kKnownKeys.size()>;

// One section of the task file as the command-line forms read it, in place in the file's
// image.
struct JobLines {
    std::string_view name;
    std::string_view hiddenBy; // the first section of the name, when this is a later one
    KnownValues values;        // read for the first section of a name only
    std::size_t named = 0;     // the file's named sections: room for what is kept of each
};

// Reads the task file at path once and hands each named section to visit in file order, as
// the program's load holds them (the first section of a name is the job; a later one is
// never read), without building the model that only edits need: a form that reads once and
// exits takes the values from the file's image. Then, still in that read (the views are
// valid only while it lasts) and only when a job was read, calls finish(). Throws
// std::runtime_error, saying why, as loadTasks does, for a file that does not load.
template <class Visit, class Finish>
void readJobs(const std::string& path, Visit&& visit, Finish&& finish) {
    if (!platform::FileExists(path))
        throw std::runtime_error(path + ": no such task file");
    bool anyJob = false;
    try {
        platform::readProfile(path, [&](const platform::ProfileText* text) {
            const std::optional<std::size_t> counted = profile_detail::namedSectionsOf(text, path);
            if (!counted)
                return;
            const std::size_t named = *counted;
            // Of the sections by name, each under its place in the file.
            platform::FoldedIndex byName;
            byName.clear(named);
            const auto nameAt = [text](std::size_t i) { return text->sectionName(i); };
            std::vector<std::string_view> lines;
            JobLines job;
            job.named = named;
            for (std::size_t i = 0; i < text->sectionCount(); ++i) {
                job.name = text->sectionName(i);
                if (job.name.empty())
                    continue;
                job.values = {};
                const std::size_t first = byName.add(job.name, i, nameAt);
                if (first != platform::FoldedIndex::npos) {
                    job.hiddenBy = text->sectionName(first);
                    visit(job);
                    continue;
                }
                job.hiddenBy = {};
                text->entryLines(i, lines);
                profile_detail::requirePieces(lines.size(), "iniSection.Initialize",
                                              "lines in section", std::string(job.name));
                for (const std::string_view line : lines) {
                    if (line.empty())
                        continue;
                    const auto [key, value] = profile_detail::splitEntryLine(line);
                    if (const std::size_t known = knownKeyOf(key); known < job.values.size())
                        job.values[known] = value;
                }
                anyJob = true;
                visit(job);
            }
            if (anyJob)
                finish();
        });
    } catch (const ErrorValue& e) {
        throw std::runtime_error(path + ": " + e.description());
    }
    if (!anyJob)
        throw std::runtime_error(path + ": no sections, so no jobs");
}

// Where a form's lines go: one string a line for the functions that return them, or shown
// (EscapeControlBytes), each ended by a line break, on a stream in writes of a few pages
// each, so that a big list costs neither a write a line nor a copy of it whole.
class Lines {
public:
    explicit Lines(std::vector<std::string>& kept) : kept_(&kept) {}
    explicit Lines(std::ostream& out) : out_(&out) { shown_.reserve(kChunk); }

    void add(std::string_view line);
    std::size_t count() const { return count_; }
    // Room for count more lines.
    void reserve(std::size_t count) {
        if (kept_)
            kept_->reserve(kept_->size() + count);
    }
    // Writes what is still held.
    void flush() {
        if (out_ && !shown_.empty())
            out_->write(shown_.data(), static_cast<std::streamsize>(shown_.size()));
        shown_.clear();
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::string>* kept_ = nullptr;
    std::ostream* out_ = nullptr;
    std::string shown_;
    std::size_t count_ = 0;
};

// Whether each weekday value met reads as a time: jobs mostly share a few values, and
// parsing one costs more than looking it up.
struct WeekdayReadings {
    std::unordered_map<std::string, bool> known;
    std::string key; // the value looked up last, and what it read as
    bool keyReads = false;
};

bool isWeekdayValue(std::string_view value, WeekdayReadings& readings) {
    if (value == readings.key && !readings.known.empty())
        return readings.keyReads;
    readings.key.assign(value);
    const auto known = readings.known.find(readings.key);
    if (known != readings.known.end())
        return readings.keyReads = known->second;
    readings.keyReads = IsWeekdayValue(value);
    readings.known.emplace(readings.key, readings.keyReads);
    return readings.keyReads;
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

bool isCommandBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// What SplitCommandLine makes of the command line for a check: nullopt when it does not
// split, else its first word, empty for none (a line of blanks). Most lines hold no quote
// or backslash, and their first word is the text up to the first blank: they are not split
// whole.
std::optional<std::string> programOf(std::string_view commandLine) {
    const bool special = std::any_of(commandLine.begin(), commandLine.end(),
                                     [](char c) { return c == '\'' || c == '"' || c == '\\'; });
    if (special) {
        auto words = platform::SplitCommandLine(std::string(commandLine));
        if (!words)
            return std::nullopt;
        return words->empty() ? std::string() : std::move(words->front());
    }
    const auto start = std::find_if_not(commandLine.begin(), commandLine.end(), isCommandBlank);
    return std::string(start, std::find_if(start, commandLine.end(), isCommandBlank));
}

// What is wrong with the job's CommandLine, if anything.
void checkCommandLine(const std::string& prefix, const std::optional<std::string_view>& value,
                      std::vector<std::string>& problems, ProgramSearches& searches) {
    if (!value || value->empty()) {
        problems.push_back(prefix + "has no CommandLine, so every start fails");
        return;
    }
    const std::optional<std::string> program = programOf(*value);
    if (!program) {
        problems.push_back(prefix + kUnsplitCommandLine);
        return;
    }
    if (program->empty()) {
        problems.push_back(prefix + "CommandLine names no program");
        return;
    }
    const int error = searchProgram(*program, searches);
    if (error == 0)
        return;
    const bool onPath = program->find('/') == std::string::npos;
    if (error == EACCES)
        problems.push_back(prefix + "CommandLine: " + quoted(*program) +
                           (onPath ? " is on PATH but not executable" : " is not executable"));
    else if (error == ENOENT || error == ENOTDIR)
        problems.push_back(prefix + "CommandLine: " + quoted(*program) +
                           (onPath ? " is not found on PATH" : " does not exist"));
    else
        problems.push_back(prefix + "CommandLine: " + quoted(*program) + ": " +
                           std::strerror(error));
}

// What the check reads once for all jobs.
struct CheckMemo {
    ProgramSearches searches;
    WeekdayReadings weekdays;
};

// The run-control keys, how each is read and what the check says of a value that does not
// read.
struct ControlKey {
    std::size_t key;
    const char* name;
    ControlValue (*read)(const std::string*);
    const char* unread;
};
constexpr std::array<ControlKey, 4> kControlKeys{{
    {kTimeLimitKey, "TimeLimit", ReadTimeLimit,
     " is not a limit of H:MM from 0:01 to 99:59, so the run has no limit"},
    {kIfRunningKey, "IfRunning", ReadIfRunning,
     " is not Parallel, Skip or Stop, so a start goes on beside a run as Parallel"},
    {kRetryKey, "Retry", ReadRetry, " is not a number from 0 to 10, so a bad end is not retried"},
    {kRetryAfterKey, "RetryAfter", ReadRetryAfter,
     " is not a wait of M:SS from 0:01 to 99:59, so a retry waits 1:00"},
}};

bool controlUnreadable(const KnownValues& values, const ControlKey& control) {
    const auto& value = values[control.key];
    if (!value)
        return false;
    const std::string text(*value);
    return control.read(&text).state == ControlValue::State::Unreadable;
}

// Whether the check has something to say of the job: the test that passes for nearly every
// job, before any text is made.
bool jobLooksSound(const KnownValues& values, CheckMemo& memo) {
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        if (values[day] && !(day > 0 && values[day] == values[day - 1]) &&
            !isWeekdayValue(*values[day], memo.weekdays))
            return false;
    const auto& flag = values[kHasRunTodayKey];
    if (!flag || !ReadFlag(std::string(*flag)))
        return false;
    if (const auto& limit = values[kCatchUpKey]) {
        const std::string text(*limit);
        if (ReadCatchUp(&text).state == CatchUpLimit::State::Unreadable)
            return false;
    }
    for (const ControlKey& control : kControlKeys)
        if (controlUnreadable(values, control))
            return false;
    const auto& command = values[kCommandLineKey];
    if (!command || command->empty())
        return false;
    const std::optional<std::string> program = programOf(*command);
    return program && !program->empty() && searchProgram(*program, memo.searches) == 0;
}

void checkJob(const JobLines& job, std::vector<std::string>& problems, CheckMemo& memo) {
    if (jobLooksSound(job.values, memo))
        return;
    const std::string prefix = "[" + std::string(job.name) + "] ";
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        const auto& value = job.values[day];
        if (value && !isWeekdayValue(*value, memo.weekdays))
            problems.push_back(prefix + kWeekdayKeys[day] + "=" + std::string(*value) +
                               " is not a time of day");
    }
    const auto& flag = job.values[kHasRunTodayKey];
    if (!flag)
        problems.push_back(prefix + "has no HasRunToday entry, so it is never started");
    else if (!ReadFlag(std::string(*flag)))
        problems.push_back(prefix + "HasRunToday=" + std::string(*flag) +
                           " is neither True nor False and counts as True");
    if (const auto& limit = job.values[kCatchUpKey]) {
        const std::string text(*limit);
        if (ReadCatchUp(&text).state == CatchUpLimit::State::Unreadable)
            problems.push_back(prefix + "CatchUp=" + text +
                               " is not a limit of H:MM up to 23:59, so no missed start is made "
                               "up");
    }
    for (const ControlKey& control : kControlKeys)
        if (controlUnreadable(job.values, control))
            problems.push_back(prefix + control.name + "=" + std::string(*job.values[control.key]) +
                               control.unread);
    checkCommandLine(prefix, job.values[kCommandLineKey], problems, memo.searches);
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

// Nearly every line holds no control byte and is shown without a copy of its own.
void Lines::add(std::string_view line) {
    ++count_;
    if (kept_) {
        kept_->emplace_back(line);
        return;
    }
    if (std::none_of(line.begin(), line.end(), isControlByte))
        shown_.append(line);
    else
        shown_.append(EscapeControlBytes(std::string(line)));
    shown_.push_back('\n');
    if (shown_.size() >= kChunk)
        flush();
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

// The kept last starts, read from the results file at the first job that may make up a
// missed time: most files have none, and then the file is not read.
class LastStarts {
public:
    explicit LastStarts(const std::string& taskFile) : taskFile_(taskFile) {}
    std::optional<DateTime> of(std::string_view job) {
        if (!starts_)
            starts_ = keptLastStarts(taskFile_);
        const auto found = starts_->find(platform::foldedAscii(job));
        return found == starts_->end() ? std::nullopt : std::optional<DateTime>(found->second);
    }
    // Whether the results file could be written now, so that a start made up is kept.
    bool writable() {
        if (!writable_)
            writable_ = ResultsWriteRefusal(ResultsFilePathFor(taskFile_)).empty();
        return *writable_;
    }

private:
    const std::string& taskFile_;
    std::optional<std::unordered_map<std::string, DateTime>> starts_;
    std::optional<bool> writable_;
};

// The retries the results file says are pending, read at the first job that has retries.
class KeptRetries {
public:
    explicit KeptRetries(const std::string& taskFile) : taskFile_(taskFile) {}
    // The job's pending retry at or after now's minute, as its record holds it.
    std::optional<JobResult> of(const JobLines& job, const DateTime& now) {
        const auto& value = job.values[kRetryKey];
        if (!value)
            return std::nullopt;
        const std::string text(*value);
        const ControlValue retries = ReadRetry(&text);
        if (retries.state != ControlValue::State::Value || retries.value == 0)
            return std::nullopt;
        if (!retries_) {
            retries_.emplace();
            for (JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(taskFile_)))
                if (record.result.retryAt)
                    (*retries_)[platform::foldedAscii(record.description)] = record.result;
        }
        const auto found = retries_->find(platform::foldedAscii(job.name));
        DateTime minute = now;
        minute.second = 0;
        if (found == retries_->end() || SecondsBetween(minute, *found->second.retryAt) < 0)
            return std::nullopt;
        return found->second;
    }

private:
    const std::string& taskFile_;
    std::optional<std::unordered_map<std::string, JobResult>> retries_;
};

// The job's TimeLimit as written, when it reads; empty otherwise.
std::string_view limitOf(const JobLines& job) {
    const auto& value = job.values[kTimeLimitKey];
    if (!value)
        return {};
    const std::string text(*value);
    return ReadTimeLimit(&text).state == ControlValue::State::Value ? *value : std::string_view();
}

// The start the next tick makes up for a missed time, as a Ticklane started now would;
// nullopt when it makes up nothing for the job.
std::optional<DateTime> pendingCatchUp(const JobLines& job, LastStarts& lastStarts,
                                       const DateTime& now) {
    const auto& value = job.values[kCatchUpKey];
    if (!value || !job.values[kHasRunTodayKey])
        return std::nullopt;
    const std::string text(*value);
    const CatchUpLimit limit = ReadCatchUp(&text);
    if (limit.state != CatchUpLimit::State::Limit)
        return std::nullopt;
    WeekTimes times; // as WeekTimesOf reads them
    for (std::size_t day = 0; day < times.size(); ++day)
        if (const auto& time = job.values[day]; time && !time->empty())
            times[day] = ParseTimeOfDay(std::string(*time));
    const std::string flagText(*job.values[kHasRunTodayKey]);
    const auto lastStart = lastStarts.of(job.name);
    const CatchUpStep step = CatchUpOf(times, limit.minutes, lastStart, std::nullopt, now);
    if (step.action != CatchUpStep::Action::Start ||
        CatchUpHoldOf(RunFlagOf(&flagText), lastStart, lastStarts.writable()) != CatchUpHold::None)
        return std::nullopt;
    return step.missed;
}

// The check's lines for the task file at path, in file order.
void checkTasks(const std::string& path, Lines& lines) {
    std::vector<std::string> problems;
    CheckMemo memo;
    readJobs(
        path,
        [&](const JobLines& job) {
            checkDescription(job.name, problems);
            if (!job.hiddenBy.empty())
                problems.push_back("[" + std::string(job.name) + "] is hidden by the job [" +
                                   std::string(job.hiddenBy) +
                                   "] before it: one job per description, so this one never runs");
            else
                checkJob(job, problems, memo);
        },
        [] {});
    for (const std::string& copy : platform::InterruptedWriteCopiesOf(path))
        lines.add(copy + ": a write of the task file was interrupted and this copy holds its "
                         "text from before; compare the two, keep the right text in the task "
                         "file and remove the copy");
    for (const std::string& problem : problems)
        lines.add(problem);
}

// The lines of --next for the task file at path.
void listNextStarts(const std::string& path, const DateTime& now, Lines& lines) {
    // One start of each distinct set of values: jobs often share their times, and a next
    // start is the same for the same values.
    struct Start {
        NextStart next;
        std::string left; // timeLeft, or "-" for never
        std::string note; // after the job's name: the catch-up, or why never
    };
    std::vector<Start> starts;
    std::unordered_map<std::string, std::uint32_t> startOfValues;
    std::string key;
    struct Row {
        std::uint32_t start;
        std::string_view name;
        std::string_view limit; // the TimeLimit that reads, as written
    };
    std::vector<Row> rows;
    struct {
        bool held = false;
        JobTimeViews times;
        std::uint32_t start = 0;
    } previous; // the last job that was not made up, and its start
    LastStarts lastStarts(path);
    KeptRetries keptRetries(path);
    // A retry on record dies with the Ticklane that had it pending.
    const bool followed = TicklaneFollows(path);
    const auto visit = [&](const JobLines& job) {
        if (!job.hiddenBy.empty())
            return;
        if (rows.empty())
            rows.reserve(job.named);
        const std::string_view limit = limitOf(job);
        // A retry to come is the job's next start.
        if (const auto retry = followed ? keptRetries.of(job, now) : std::nullopt) {
            const NextStart at = NextStartAt(*retry->retryAt, now);
            rows.push_back({static_cast<std::uint32_t>(starts.size()), job.name, limit});
            starts.push_back({at, timeLeft(at.minutesAhead),
                              " (retry " + std::to_string(retry->attempt) + " of " +
                                  std::to_string(retry->retries) + ")"});
            return;
        }
        if (const auto missed = pendingCatchUp(job, lastStarts, now)) {
            rows.push_back({static_cast<std::uint32_t>(starts.size()), job.name, limit});
            starts.push_back(
                {CatchUpStartAt(now), timeLeft(0), " (" + CatchUpForWords(*missed, now) + ")"});
            return;
        }
        JobTimeViews times;
        for (std::size_t day = 0; day < times.weekdays.size(); ++day)
            times.weekdays[day] = job.values[day].value_or(std::string_view());
        times.hasRunToday = job.values[kHasRunTodayKey];
        // Neighbours share their values most often: that needs no look-up.
        if (previous.held && times == previous.times) {
            rows.push_back({previous.start, job.name, limit});
            return;
        }
        key.clear();
        const auto keyPart = [&key](std::string_view value) {
            const auto size = static_cast<std::uint32_t>(value.size());
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key.append(value);
        };
        for (const std::string_view value : times.weekdays)
            keyPart(value);
        key.push_back(times.hasRunToday ? 'f' : '-');
        keyPart(times.hasRunToday.value_or(std::string_view()));
        const auto [known, isNew] =
            startOfValues.try_emplace(key, static_cast<std::uint32_t>(starts.size()));
        if (isNew) {
            NextStart next = NextStartOf(times, now);
            std::string left = next.when ? timeLeft(next.minutesAhead) : "-";
            std::string note = next.when ? std::string() : " (" + next.reason + ")";
            starts.push_back({std::move(next), std::move(left), std::move(note)});
        }
        rows.push_back({known->second, job.name, limit});
        previous = {true, times, known->second};
    };
    // The names are views into the file's image, valid only while it is read: the lines are
    // made then.
    const auto write = [&] {
        // Soonest first, those that never start last, each in file order. The rows hold few
        // distinct starts: those are sorted, and the rows counted into place by their
        // start's rank.
        const auto aheadOf = [](const Start& start) {
            return start.next.when ? start.next.minutesAhead
                                   : std::numeric_limits<std::int64_t>::max();
        };
        std::vector<std::int64_t> aheads;
        aheads.reserve(starts.size());
        for (const Start& start : starts)
            aheads.push_back(aheadOf(start));
        std::sort(aheads.begin(), aheads.end());
        aheads.erase(std::unique(aheads.begin(), aheads.end()), aheads.end());
        std::vector<std::uint32_t> rankOf;
        rankOf.reserve(starts.size());
        for (const Start& start : starts)
            rankOf.push_back(static_cast<std::uint32_t>(
                std::lower_bound(aheads.begin(), aheads.end(), aheadOf(start)) - aheads.begin()));
        std::vector<std::uint32_t> firstOfRank(aheads.size() + 1, 0);
        for (const Row& row : rows)
            ++firstOfRank[rankOf[row.start] + 1];
        for (std::size_t rank = 1; rank < firstOfRank.size(); ++rank)
            firstOfRank[rank] += firstOfRank[rank - 1];
        std::vector<std::uint32_t> order(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            order[firstOfRank[rankOf[rows[i].start]]++] = static_cast<std::uint32_t>(i);
        std::size_t nextWidth = std::string_view("NEXT").size();
        std::size_t leftWidth = std::string_view("LEFT").size();
        for (const Start& start : starts) {
            nextWidth = std::max(nextWidth, start.next.text.size());
            leftWidth = std::max(leftWidth, start.left.size());
        }
        std::string line;
        const auto cells = [&](std::string_view next, std::string_view left) {
            line.assign(next);
            line.resize(nextWidth + 2, ' ');
            line += left;
            line.resize(nextWidth + 2 + leftWidth + 2, ' ');
        };
        lines.reserve(rows.size() + 1);
        cells("NEXT", "LEFT");
        line += "JOB";
        lines.add(line);
        for (const std::uint32_t i : order) {
            const Row& row = rows[i];
            const Start& start = starts[row.start];
            cells(start.next.text, start.left);
            line += row.name;
            line += start.note;
            if (!row.limit.empty()) {
                line += " (limit ";
                line += row.limit;
                line += ")";
            }
            lines.add(line);
        }
    };
    readJobs(path, visit, write);
}

} // namespace

std::vector<std::string> CheckTaskFile(const std::string& path) {
    std::vector<std::string> kept;
    Lines lines(kept);
    checkTasks(path, lines);
    return kept;
}

std::vector<std::string> ListNextStarts(const std::string& path, const DateTime& now) {
    std::vector<std::string> kept;
    Lines lines(kept);
    listNextStarts(path, now, lines);
    return kept;
}

std::vector<std::string> ListJobStatus(const std::string& path, const DateTime& now, bool& bad) {
    bad = false;
    const std::unique_ptr<IniFile> tasks = loadTasks(path);
    std::unordered_map<std::string, JobResult> results;
    for (JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(path)))
        results[platform::foldedAscii(record.description)] = std::move(record.result);

    std::vector<std::array<std::string, 3>> table{{"JOB", "LAST RESULT", "NEXT START"}};
    const auto lastStarts = keptLastStarts(path);
    const std::string refusal = ResultsWriteRefusal(ResultsFilePathFor(path));
    // With no Ticklane of the task file running, no run on record is followed to its end.
    const bool followed = TicklaneFollows(path);
    for (iniSection& job : *tasks) {
        const auto found = results.find(platform::foldedAscii(job.Name));
        std::optional<JobResult> result;
        if (found != results.end())
            result = followed ? found->second : UnfollowedResult(found->second);
        std::string last = "-";
        if (result) {
            last = LastRunWords(*result, ResultForm::Full, now, RunControlOf(job).limitMinutes);
            bad = bad || IsBadResult(*result);
        }
        // A missed time not made up yet: the next tick's catch-up, or one too late.
        const auto start = lastStarts.find(platform::foldedAscii(job.Name));
        bool catchUpNow = false;
        if (const std::string missed = PendingCatchUpWords(
                job, start == lastStarts.end() ? std::nullopt : std::optional(start->second), now,
                refusal.empty(), &catchUpNow);
            !missed.empty())
            last = (last == "-" ? "" : last + "; ") + missed;
        // A catch-up the next tick makes is the job's next start, as --next lists it.
        const NextStart next = JobNextStart(NextStartOf(JobTimesOf(job), now),
                                            result ? &*result : nullptr, catchUpNow, now);
        table.push_back({job.Name, last, NextStartWords(next, now)});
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
    // Results that cannot be kept are a fault of their own: no start is made up meanwhile.
    if (!refusal.empty()) {
        lines.push_back(refusal + ": results are not kept and missed starts are not made up.");
        bad = true;
    }
    return lines;
}

namespace {

// The lines of --history for the task file at path.
void listRunHistory(const std::string& path, const std::string& job, Lines& lines, bool& bad) {
    // The jobs the task file holds, by folded description: runs of others are a deleted
    // job's that the next load drops.
    std::unordered_map<std::string, bool> shown; // true once its newest run was looked at
    const std::string wanted = platform::foldedAscii(job);
    readJobs(
        path,
        [&](const JobLines& lines) {
            if (!lines.hiddenBy.empty())
                return;
            std::string folded = platform::foldedAscii(lines.name);
            if (wanted.empty() || folded == wanted)
                shown.emplace(std::move(folded), false);
        },
        [] {});
    if (!wanted.empty() && shown.empty())
        throw std::runtime_error(path + ": no job \"" + job + "\"");
    std::vector<HistoryRun> runs = ReadRunHistoryFile(RunHistoryPathFor(path));
    std::erase_if(runs, [&](const HistoryRun& run) {
        return shown.count(platform::foldedAscii(run.description)) == 0;
    });
    // Newest first, as SortNewestFirst orders them, by a key a time packs into; the runs
    // themselves stay where they are.
    std::vector<std::pair<std::int64_t, std::uint32_t>> byStart(runs.size());
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        const DateTime& t = runs[i].result.started;
        byStart[i] = {
            ((((std::int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) *
                    60 +
                t.second,
            i};
    }
    std::sort(byStart.begin(), byStart.end(), std::greater<>());
    std::vector<std::uint32_t> order;
    order.reserve(byStart.size());
    for (const auto& [key, i] : byStart)
        order.push_back(i);
    // Every cell in one text, the end of each kept, and each column's width: a big history
    // costs a few allocations, not six a run.
    constexpr std::size_t kColumns = 6;
    std::string cells;
    cells.reserve((runs.size() + 1) * 112);
    std::vector<std::uint32_t> ends;
    ends.reserve((runs.size() + 1) * kColumns);
    std::array<std::size_t, kColumns> widths{};
    const auto cell = [&](std::string_view text) {
        const std::size_t column = ends.size() % kColumns;
        widths[column] = std::max(widths[column], text.size());
        cells.append(text);
        ends.push_back(static_cast<std::uint32_t>(cells.size()));
    };
    for (const char* heading : {"JOB", "DUE", "STARTED", "ENDED", "RESULT", "BY"})
        cell(heading);
    for (const std::uint32_t i : order) {
        const HistoryRun& run = runs[i];
        bool& looked = shown[platform::foldedAscii(run.description)];
        if (!looked) {
            looked = true;
            bad = bad || IsBadResult(run.result);
        }
        cell(run.description);
        cell(run.due ? HistoryTimeText(*run.due) : "-");
        cell(HistoryTimeText(run.result.started));
        cell(HasEnded(run) ? HistoryTimeText(run.result.ended) : "-");
        cell(ResultWords(run.result));
        cell(RunByWords(run.by));
    }
    lines.reserve(order.size() + 1);
    std::string line;
    std::size_t start = 0;
    for (std::size_t at = 0; at < ends.size(); at += kColumns) {
        line.clear();
        for (std::size_t column = 0; column < kColumns; ++column) {
            const std::size_t end = ends[at + column];
            line.append(cells, start, end - start);
            if (column + 1 < kColumns)
                line.append(widths[column] + 2 - (end - start), ' ');
            start = end;
        }
        lines.add(line);
    }
}

} // namespace

std::vector<std::string> ListRunHistory(const std::string& path, const std::string& job,
                                        bool& bad) {
    bad = false;
    std::vector<std::string> kept;
    Lines lines(kept);
    listRunHistory(path, job, lines, bad);
    return kept;
}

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
    std::size_t used = 1;
    // An argument that starts with "-" is an option misplaced, never a file name.
    const bool takesFile = command.form == CommandForm::Check ||
                           command.form == CommandForm::Next || command.form == CommandForm::Status;
    if (command.form == CommandForm::History && arguments.size() > used &&
        !arguments[used].starts_with('-'))
        command.job = arguments[used++];
    if ((takesFile || command.form == CommandForm::History) && arguments.size() > used &&
        !arguments[used].starts_with('-'))
        command.file = arguments[used++];
    if (arguments.size() > used)
        return {CommandForm::Unknown, {}, {}, arguments[used]};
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

namespace {

// Why the X display named (":0", "unix:0.1", "localhost:10.0") cannot be reached; empty when
// its server answers or it lies on another machine (or at a socket path, which Xlib alone
// reads). A local server listens in the abstract
// namespace, on the socket in /tmp/.X11-unix, or both.
std::string xDisplayProblem(const std::string& display) {
    const std::size_t colon = display.rfind(':');
    int number = -1;
    if (colon != std::string::npos) {
        const char* first = display.data() + colon + 1;
        const char* last = display.data() + display.size();
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end == first || (end != last && *end != '.'))
            number = -1;
    }
    if (number < 0)
        return "the display " + display + " (DISPLAY) is not a display name such as :0";
    const std::string host = display.substr(0, colon);
    bool answers = true;
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        answers = platform::UnixSocketAnswers(socket, true) || platform::UnixSocketAnswers(socket);
    } else if (host == "localhost" || host == "127.0.0.1") {
        answers = platform::LoopbackPortAnswers(6000 + number);
    }
    return answers ? std::string() : "no X server is running on display " + display + " (DISPLAY)";
}

// Why the Wayland display named cannot be reached: a name is a socket in the runtime folder,
// a path a socket of its own.
std::string waylandDisplayProblem(const std::string& name, const char* runtimeDir) {
    std::string socket = name;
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
    if (set(environment.qtPlatform))
        return {};
    std::vector<std::string> problems;
    for (const bool x : {true, false}) {
        const char* named = x ? environment.display : environment.waylandDisplay;
        if (!set(named))
            continue;
        std::string problem =
            x ? xDisplayProblem(named) : waylandDisplayProblem(named, environment.runtimeDir);
        if (problem.empty())
            return {}; // one that answers is enough; Qt finds it
        problems.push_back(std::move(problem));
    }
    std::string line = "ticklane: " + problems[0];
    for (std::size_t i = 1; i < problems.size(); ++i)
        line += ", and " + problems[i];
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
        lines.flush();
        out.flush();
        if (command.form == CommandForm::Status || command.form == CommandForm::History)
            return bad ? 1 : 0;
        return command.form == CommandForm::Check && lines.count() > 0 ? 1 : 0;
    } catch (const std::exception& e) {
        err << "ticklane: " << EscapeControlBytes(e.what()) << '\n';
        return 1;
    }
}
