// SPDX-License-Identifier: MIT
#include "modTime.h"

#include "DateTimeText.h"
#include "Flag.h"
#include "MainWindowLink.h"
#include "modmain.h"
#include "platform/Clock.h"
#include "platform/ProcessLauncher.h"
#include "platform/Timer.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>

std::int32_t gTimerId = 0;

namespace {

constexpr std::uint32_t kTickPeriodMs = 25000;
constexpr int kRearmMinutes = 4;
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kNormalWindow = 1;

void setNextItemText(const std::string& text) {
    if (MainWindowLink* window = mainWindow())
        window->setNextItemText(text);
}

// The value of a job's entry, or nullptr when the job has none.
IniItem* findEntry(iniSection& job, const std::string& key) {
    try {
        return &job.Item(key);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The job's time for a weekday, or nullopt when it has none that reads as a time of day.
std::optional<DateTime> jobTime(iniSection& job, const std::string& weekday) {
    const IniItem* entry = findEntry(job, weekday);
    if (!entry || entry->Value.empty())
        return std::nullopt;
    return ParseTimeOfDay(entry->Value);
}

// A window style that cannot be read still starts the program, in a normal window.
int windowStyle(iniSection& job) {
    const IniItem* entry = findEntry(job, "WindowMode");
    int style = kNormalWindow;
    if (entry &&
        std::from_chars(entry->Value.data(), entry->Value.data() + entry->Value.size(), style).ec !=
            std::errc{})
        style = kNormalWindow;
    return style;
}

// Why a start failed, as the user will read it: the program, then the system's text.
std::string startFailure(const std::string& commandLine, int error) {
    const auto words = platform::SplitCommandLine(commandLine);
    const std::string program = words && !words->empty() ? words->front() : commandLine;
    return (program.empty() ? std::string("(no command line)") : program) + ": " +
           std::strerror(error);
}

// Starts the job's program and tells the main window how that went. True when it started.
bool startJob(iniSection& job) {
    const IniItem* command = findEntry(job, "CommandLine");
    const std::string commandLine = command ? command->Value : std::string();
    const bool started = platform::StartProcess(commandLine, windowStyle(job));
    const int error = errno;
    if (MainWindowLink* window = mainWindow()) {
        if (started)
            window->jobStarted(job.Name);
        else
            window->jobStartFailed(job.Name, startFailure(commandLine, error));
    }
    return started;
}

void logStart(iniSection& job, const DateTime& when) {
    WriteLogEntry(when, job.Name, "\"" + job.Name + "\" was executed successfully.");
}

void setFlag(IniItem& flag, bool value) {
    flag.Value = FlagText(value);
    // A failed write leaves the file behind memory until the task file is next saved.
    flag.Save();
}

// The due minute. Without a HasRunToday entry nothing guards against a second start in
// the same minute, so such a job is never started; a text other than "False" counts as
// "True".
void runIfDue(iniSection& job, const DateTime& tickTime) {
    IniItem* flag = findEntry(job, "HasRunToday");
    if (!flag || ReadFlag(flag->Value) != false)
        return;
    const bool started = startJob(job);
    setFlag(*flag, true);
    setNextItemText("");
    if (started)
        logStart(job, tickTime);
}

// The re-arm window: a job that has run is made ready for its time minutesAhead away.
void rearm(iniSection& job, int minutesAhead) {
    IniItem* flag = findEntry(job, "HasRunToday");
    if (!flag || ReadFlag(flag->Value) == false)
        return;
    setFlag(*flag, false);
    setNextItemText("\"" + job.Name + "\"\r\n  in about " + std::to_string(minutesAhead) +
                    " minutes.");
}

void checkJob(iniSection& job, const DateTime& tickTime, const std::string& today,
              const std::string& tomorrow) {
    int difference = kMinutesPerDay; // outside every window
    if (const auto time = jobTime(job, today)) {
        difference = MinuteDifference(*time, tickTime);
        if (difference == 0)
            runIfDue(job, tickTime);
        else if (difference >= -kRearmMinutes && difference <= -1)
            rearm(job, -difference);
    }
    // The minutes before a time just after midnight fall on the day before, where the
    // difference does not reach them; without this a midnight job would run only once.
    // A job due in this very minute is left alone, or the next tick would start it again.
    if (tomorrow.empty() || difference == 0)
        return;
    if (const auto time = jobTime(job, tomorrow)) {
        const int ahead = kMinutesPerDay + MinuteDifference(tickTime, *time);
        if (ahead >= 1 && ahead <= kRearmMinutes)
            rearm(job, ahead);
    }
}

} // namespace

void StartTickTimer() {
    gTimerId = platform::SetTimer(nullptr, 0, kTickPeriodMs, TickProc);
}

void StopTickTimer() {
    if (gTimerId > 0)
        platform::KillTimer(nullptr, gTimerId);
}

void TickProc(void*, std::uint32_t, std::intptr_t, std::uint32_t) {
    if (!gTaskFile)
        return;
    const DateTime tickTime = platform::clock().now();
    const std::string today = FormatWeekday(tickTime);
    const int minuteOfDay = tickTime.hour * 60 + tickTime.minute;
    const std::string tomorrow = minuteOfDay >= kMinutesPerDay - kRearmMinutes
                                     ? FormatWeekday(AddSeconds(tickTime, 24 * 60 * 60))
                                     : std::string();
    IniFile& tasks = *gTaskFile;
    const std::int32_t count = tasks.Count();
    for (std::int32_t position = 1; position <= count; ++position) {
        try {
            checkJob(tasks.Item(position), tickTime, today, tomorrow);
        } catch (const std::exception&) {
            // The tick is unattended: a job that fails is skipped and the others go on.
        }
    }
    if (MainWindowLink* window = mainWindow())
        window->tickEnded();
}

bool RunJobNow(const std::string& description) {
    if (!gTaskFile)
        return false;
    try {
        iniSection& job = gTaskFile->Item(description);
        if (!startJob(job))
            return false;
        logStart(job, platform::clock().now());
        return true;
    } catch (const std::exception&) {
        return false; // no such job
    }
}
