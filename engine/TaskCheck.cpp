// SPDX-License-Identifier: MIT
#include "TaskCheck.h"

#include "CatchUp.h"
#include "Flag.h"
#include "NextStart.h"
#include "RunControl.h"
#include "TaskEdit.h"
#include "TaskLines.h"
#include "modTime.h"
#include "platform/ProcessLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>

using namespace task_detail;

namespace {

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
    JobKey key;
    const char* name;
    ControlValue (*read)(const std::string*);
    const char* unread;
};
constexpr std::array<ControlKey, 4> kControlKeys{{
    {JobKey::TimeLimit, "TimeLimit", ReadTimeLimit,
     " is not a limit of H:MM from 0:01 to 99:59, so the run has no limit"},
    {JobKey::IfRunning, "IfRunning", ReadIfRunning,
     " is not Parallel, Skip or Stop, so a start goes on beside a run as Parallel"},
    {JobKey::Retry, "Retry", ReadRetry,
     " is not a number from 0 to 10, so a bad end is not retried"},
    {JobKey::RetryAfter, "RetryAfter", ReadRetryAfter,
     " is not a wait of M:SS from 0:01 to 99:59, so a retry waits 1:00"},
}};

bool controlUnreadable(const JobFields& values, const ControlKey& control) {
    const auto& value = values[control.key];
    if (!value)
        return false;
    const std::string text(*value);
    return control.read(&text).state == ControlValue::State::Unreadable;
}

// Whether the check has something to say of the job: the test that passes for nearly every
// job, before any text is made.
bool jobLooksSound(const JobFields& values, CheckMemo& memo) {
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        if (values.values[day] && !(day > 0 && values.values[day] == values.values[day - 1]) &&
            !isWeekdayValue(*values.values[day], memo.weekdays))
            return false;
    const auto& flag = values[JobKey::HasRunToday];
    if (!flag || !ReadFlag(std::string(*flag)))
        return false;
    if (const auto& limit = values[JobKey::CatchUp]) {
        const std::string text(*limit);
        if (ReadCatchUp(&text).state == CatchUpLimit::State::Unreadable)
            return false;
    }
    for (const ControlKey& control : kControlKeys)
        if (controlUnreadable(values, control))
            return false;
    const auto& command = values[JobKey::CommandLine];
    if (!command || command->empty())
        return false;
    const std::optional<std::string> program = programOf(*command);
    return program && !program->empty() && searchProgram(*program, memo.searches) == 0;
}

void checkJob(const JobLines& job, std::vector<std::string>& problems, CheckMemo& memo) {
    if (jobLooksSound(job.fields, memo))
        return;
    const std::string prefix = "[" + std::string(job.name) + "] ";
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day) {
        const auto& value = job.fields.values[day];
        if (value && !isWeekdayValue(*value, memo.weekdays))
            problems.push_back(prefix + kWeekdayKeys[day] + "=" + std::string(*value) +
                               " is not a time of day");
    }
    const auto& flag = job.fields[JobKey::HasRunToday];
    if (!flag)
        problems.push_back(prefix + "has no HasRunToday entry, so it is never started");
    else if (!ReadFlag(std::string(*flag)))
        problems.push_back(prefix + "HasRunToday=" + std::string(*flag) +
                           " is neither True nor False and counts as True");
    if (const auto& limit = job.fields[JobKey::CatchUp]) {
        const std::string text(*limit);
        if (ReadCatchUp(&text).state == CatchUpLimit::State::Unreadable)
            problems.push_back(prefix + "CatchUp=" + text +
                               " is not a limit of H:MM up to 23:59, so no missed start is made "
                               "up");
    }
    for (const ControlKey& control : kControlKeys)
        if (controlUnreadable(job.fields, control))
            problems.push_back(prefix + control.name + "=" + std::string(*job.fields[control.key]) +
                               control.unread);
    checkCommandLine(prefix, job.fields[JobKey::CommandLine], problems, memo.searches);
}

} // namespace

namespace task_detail {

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

} // namespace task_detail

std::vector<std::string> CheckTaskFile(const std::string& path) {
    std::vector<std::string> kept;
    Lines lines(kept);
    checkTasks(path, lines);
    return kept;
}
