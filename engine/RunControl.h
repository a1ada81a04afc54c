// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one,
// fails on <compare> (by way of DateTimeText.h) read before them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "JobFields.h"
#include "RunHistory.h"

class iniSection;

// Each run under control: a time limit (TimeLimit=H:MM), what a start does while a run of
// the job goes on (IfRunning=Parallel|Skip|Stop) and retries after a bad end (Retry=N,
// RetryAfter=M:SS). A job without these keys runs as it always did.

enum class IfRunning { Parallel, Skip, Stop };

// One key's value as read: missing (or empty), a value, or a text that does not read.
struct ControlValue {
    enum class State { Missing, Value, Unreadable };
    State state = State::Missing;
    int value = 0;
};

// TimeLimit: "H:MM", H 0 to 99 (one or two digits), MM 00 to 59, at least 0:01; in minutes.
ControlValue ReadTimeLimit(const std::string* value);
// IfRunning: Parallel, Skip or Stop in any letter case; the IfRunning as a number.
ControlValue ReadIfRunning(const std::string* value);
// Retry: a whole number from 0 to 10.
ControlValue ReadRetry(const std::string* value);
// RetryAfter: "M:SS", M 0 to 99 (one or two digits), SS 00 to 59, at least 0:01; in seconds.
ControlValue ReadRetryAfter(const std::string* value);

inline constexpr int kMostTimeLimitMinutes = 99 * 60 + 59;
inline constexpr int kMostRetries = 10;
inline constexpr int kDefaultRetryAfterSeconds = 60;
// How long a stopped run has to end after SIGTERM before its group gets SIGKILL.
inline constexpr int kStopGraceSeconds = 10;

// A job's control as the tick obeys it; a value that does not read counts as missing.
struct RunControl {
    int limitMinutes = 0; // 0: no limit
    IfRunning ifRunning = IfRunning::Parallel;
    int retries = 0;
    int retryAfterSeconds = kDefaultRetryAfterSeconds;
};
RunControl RunControlOf(const JobFields& job);

// "1:00" for 60 minutes, as TimeLimit writes it.
std::string TimeLimitText(int minutes);

// What started a run: a word of the history's, the time it was due (none for Run now) and,
// for a series of retries, which start it is.
struct RunStart {
    std::string by;
    std::optional<DateTime> due;
    int attempt = 1;
};

// A run now going on, as its control follows it.
struct LiveRun {
    std::uint64_t id = 0;
    std::string description;
    platform::LocalTime started;
    RunControl control;
    RunStart start;
    int group = 0; // its process group; 0 when it is not followed (it cannot be stopped)
    // Set once Ticklane stopped it: why, when, and how long it had run by then.
    const char* stoppedBy = nullptr;
    platform::LocalTime stoppedAt;
    int ranSeconds = 0;
};

// A retry waiting for its time.
struct PendingRetry {
    std::string description;
    DateTime at;
    RunStart start; // the retry's own start: attempt 2 or later
    int retries = 0;
};

// A run of the job has started; its limit, if any, is watched from now on. Returns the id
// RunEnded takes.
std::uint64_t RunStarted(const std::string& description, const RunControl& control,
                         const RunStart& start, int group);
// The run of that id has ended: it is forgotten, and returned as it was (with its stop, if
// Ticklane stopped it); nullopt for an id not known.
std::optional<LiveRun> RunEnded(std::uint64_t id);
// The job's runs going on now, earliest start first.
std::vector<const LiveRun*> LiveRunsOf(const std::string& description);
// Stops every run of the job going on (IfRunning=Stop): SIGTERM to its group now, SIGKILL
// after kStopGraceSeconds. Returns how many were stopped.
int StopRunsOf(const std::string& description, const char* why);

// A retry of the job comes at `at`; one already pending for the job is replaced.
void AddPendingRetry(const PendingRetry& retry);
// The job's pending retry, or nullptr.
const PendingRetry* PendingRetryOf(const std::string& description);
// Forgets the job's pending retry; true when one was pending.
bool DropPendingRetry(const std::string& description);

// Forgets every pending retry (the timer stopped) and returns them.
std::vector<PendingRetry> TakePendingRetries();
// Starts a retry when its time has come; installed by the tick's module.
void SetRetryStarter(std::function<void(const PendingRetry&)> starter);

// Stops the runs whose limit has come, kills the groups of stopped runs whose grace is over,
// tells the main window of limited runs whose minute changed and starts the retries whose
// time has come; then arms the one timer for the next of these, or none when nothing is
// watched. Called by that timer and at each tick.
void ControlRuns();
// Whether the timer of ControlRuns is armed; a seam for tests of idle wake-ups.
bool RunControlTimerArmed();
// Forgets every run and retry and stops the timer (tests, a fresh start).
void ClearRunControl();
