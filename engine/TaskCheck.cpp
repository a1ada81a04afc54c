// SPDX-License-Identifier: MIT
#include "TaskCheck.h"

#include "JobFaults.h"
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

// What is wrong with the program the job's CommandLine names, if it cannot be started.
void checkProgram(const std::string& prefix, const std::string& program, int error,
                  std::vector<std::string>& problems) {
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

// What the check says of a run-control value that does not read.
const char* controlUnread(std::string_view key) {
    if (key == "TimeLimit")
        return " is not a limit of H:MM from 0:01 to 99:59, so the run has no limit";
    if (key == "IfRunning")
        return " is not Parallel, Skip or Stop, so a start goes on beside a run as Parallel";
    if (key == "Retry")
        return " is not a number from 0 to 10, so a bad end is not retried";
    return " is not a wait of M:SS from 0:01 to 99:59, so a retry waits 1:00";
}

// The check's line for the fault, after the job's name.
std::string faultLine(const JobFault& fault) {
    const std::string entry = std::string(fault.key) + "=" + fault.value;
    switch (fault.kind) {
    case JobFault::Weekday:
        return entry + " is not a time of day";
    case JobFault::NoHasRunToday:
        return "has no HasRunToday entry, so it is never started";
    case JobFault::HasRunToday:
        return entry + " is neither True nor False and counts as True";
    case JobFault::WindowMode:
        return entry + " is not a window style (0 to 4 or 6)";
    case JobFault::KeepOutput:
        return entry + " is neither True nor False, so no output is kept";
    case JobFault::CatchUp:
        return entry + " is not a limit of H:MM up to 23:59, so no missed start is made up";
    case JobFault::Control:
        return entry + controlUnread(fault.key);
    case JobFault::NoCommandLine:
        return "has no CommandLine, so every start fails";
    case JobFault::UnsplitCommandLine:
        return kUnsplitCommandLine;
    case JobFault::NoProgram:
        return "CommandLine names no program";
    }
    return entry;
}

// The faults of the job's values, then whether the program it names can be started. A
// sound job, nearly every one, costs no text.
void checkJob(const JobLines& job, std::vector<std::string>& problems, CheckMemo& memo) {
    std::string program;
    const std::vector<JobFault> faults =
        JobFaultsOf(job.fields, memo.weekdays, &program);
    const int error = program.empty() ? 0 : searchProgram(program, memo.searches);
    if (faults.empty() && error == 0)
        return;
    const std::string prefix = "[" + std::string(job.name) + "] ";
    for (const JobFault& fault : faults)
        problems.push_back(prefix + faultLine(fault));
    if (error != 0)
        checkProgram(prefix, program, error, problems);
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
