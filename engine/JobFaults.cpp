// SPDX-License-Identifier: MIT
#include "JobFaults.h"

#include "CatchUp.h"
#include "DateTimeText.h"
#include "Flag.h"
#include "NextStart.h"
#include "RunControl.h"
#include "platform/ProcessLauncher.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <charconv>

namespace {

// As the file reads a value back.
std::string_view withoutSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isCommandBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The window styles a started program's window may be asked for.
bool isWindowStyle(std::string_view value) {
    int style = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), style);
    return error == std::errc() && end == value.data() + value.size() && style >= 0 && style <= 6 &&
           style != 5;
}

// The run-control keys and how each is read.
struct ControlKey {
    JobKey key;
    const char* name;
    ControlValue (*read)(const std::string*);
};
constexpr std::array<ControlKey, 4> kControlKeys{{
    {JobKey::TimeLimit, "TimeLimit", ReadTimeLimit},
    {JobKey::IfRunning, "IfRunning", ReadIfRunning},
    {JobKey::Retry, "Retry", ReadRetry},
    {JobKey::RetryAfter, "RetryAfter", ReadRetryAfter},
}};

} // namespace

bool IsWeekdayValue(std::string_view value) {
    const std::string_view read = withoutSpaces(value);
    return read.empty() || ParseTimeOfDay(std::string(read)).has_value();
}

bool WeekdayReadings::reads(std::string_view value) {
    if (value == last_ && !known_.empty())
        return lastReads_;
    last_.assign(value);
    const auto known = known_.find(last_);
    if (known != known_.end())
        return lastReads_ = known->second;
    lastReads_ = IsWeekdayValue(value);
    known_.emplace(last_, lastReads_);
    return lastReads_;
}

std::vector<JobFault> JobFaultsOf(const JobFields& values, WeekdayReadings& readings,
                                  std::string* program) {
    std::vector<JobFault> faults;
    const auto fault = [&faults](JobFault::Kind kind, const char* key,
                                 std::optional<std::string_view> value) {
        faults.push_back({kind, key, std::string(withoutSpaces(value.value_or("")))});
    };
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        if (const auto& value = values.values[day]; value && !readings.reads(*value))
            fault(JobFault::Weekday, kWeekdayKeys[day], value);

    if (!values[JobKey::HasRunToday])
        fault(JobFault::NoHasRunToday, "HasRunToday", std::nullopt);
    else if (!ReadFlag(std::string(withoutSpaces(*values[JobKey::HasRunToday]))))
        fault(JobFault::HasRunToday, "HasRunToday", values[JobKey::HasRunToday]);

    if (values[JobKey::WindowMode]) {
        const std::string_view mode = withoutSpaces(*values[JobKey::WindowMode]);
        if (!mode.empty() && !isWindowStyle(mode))
            fault(JobFault::WindowMode, "WindowMode", mode);
    }
    if (values[JobKey::KeepOutput]) {
        const std::string_view keep = withoutSpaces(*values[JobKey::KeepOutput]);
        if (!keep.empty() && !ReadFlag(std::string(keep)))
            fault(JobFault::KeepOutput, "KeepOutput", keep);
    }
    if (values[JobKey::CatchUp]) {
        const std::string limit(withoutSpaces(*values[JobKey::CatchUp]));
        if (ReadCatchUp(&limit).state == CatchUpLimit::State::Unreadable)
            fault(JobFault::CatchUp, "CatchUp", limit);
    }
    for (const ControlKey& control : kControlKeys) {
        const auto& value = values[control.key];
        if (!value)
            continue;
        const std::string text(withoutSpaces(*value));
        if (control.read(&text).state == ControlValue::State::Unreadable)
            fault(JobFault::Control, control.name, text);
    }

    const std::string_view command = withoutSpaces(values[JobKey::CommandLine].value_or(""));
    if (command.empty()) {
        fault(JobFault::NoCommandLine, "CommandLine", command);
    } else if (std::optional<std::string> first = ProgramOf(command); !first) {
        fault(JobFault::UnsplitCommandLine, "CommandLine", command);
    } else if (first->empty()) {
        fault(JobFault::NoProgram, "CommandLine", command);
    } else if (program) {
        *program = std::move(*first);
    }
    return faults;
}

std::vector<JobFault> JobFaultsOf(const JobFields& values) {
    WeekdayReadings readings;
    return JobFaultsOf(values, readings);
}

// Most lines hold no quote or backslash, and their first word is the text up to the first
// blank: they are not split whole.
std::optional<std::string> ProgramOf(std::string_view commandLine) {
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
