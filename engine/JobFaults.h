// SPDX-License-Identifier: MIT
#pragma once

#include "JobFields.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// What is wrong with a job's values (JobFields), in one list: the editor refuses a job by it
// and --check tells it, each in its own words. Spaces around a value do not count, as the
// file reads them back without.

// One thing wrong with a job's values.
struct JobFault {
    enum Kind {
        Weekday,            // the weekday `key` is not a time of day (IsWeekdayValue)
        NoHasRunToday,      // no HasRunToday entry: the job is never started
        HasRunToday,        // HasRunToday is neither True nor False (it counts as True)
        WindowMode,         // WindowMode is not a window style: 0 to 4 or 6
        KeepOutput,         // KeepOutput is neither True nor False (no output is kept)
        CatchUp,            // CatchUp is not a limit of H:MM up to 23:59
        Control,            // `key`, TimeLimit, IfRunning, Retry or RetryAfter, does not read
        NoCommandLine,      // CommandLine is missing or empty: every start fails
        UnsplitCommandLine, // CommandLine has a quote not closed or ends in a backslash
        NoProgram,          // CommandLine splits into no program, as "" alone does
    } kind;
    const char* key;   // the key as this program writes it: "Monday", "TimeLimit"
    std::string value; // the value, without the spaces around it; empty for a missing key
};

// Whether the tick can read a weekday value: empty, or a time of day. The value is taken
// as the file reads it back, without the spaces around it.
bool IsWeekdayValue(std::string_view value);

// What weekday values read as, kept by a caller that looks at many jobs: jobs mostly share
// a few values, and parsing one costs more than looking it up.
class WeekdayReadings {
public:
    bool reads(std::string_view value);

private:
    std::unordered_map<std::string, bool> known_;
    std::string last_; // the value looked up last, and what it read as
    bool lastReads_ = false;
};

// Every fault of the values, in this order: the weekdays Monday to Sunday, HasRunToday,
// WindowMode, KeepOutput, CatchUp, TimeLimit, IfRunning, Retry, RetryAfter, CommandLine.
// Empty, without an allocation, for a sound job. Whether the program named is there is not
// a fault of the values: the check asks the system for the program, which it may take here
// (the command line's first word, empty when the line has a fault) not to split it twice.
std::vector<JobFault> JobFaultsOf(const JobFields& values, WeekdayReadings& readings,
                                  std::string* program = nullptr);
std::vector<JobFault> JobFaultsOf(const JobFields& values);

// What SplitCommandLine makes of the command line for a check: nullopt when it does not
// split, else its first word, empty for none (a line of blanks).
std::optional<std::string> ProgramOf(std::string_view commandLine);
