// SPDX-License-Identifier: MIT
#include "RunControl.h"

#include "DueRule.h"
#include "JobResults.h"
#include "platform/Clock.h"
#include "platform/ProcessLauncher.h"
#include "platform/Timer.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <limits>

namespace {

// Holds the runs going on and the retries waiting in one shared Control, driven by a single timer.
// The key readers check a job's texts, and RunControlOf fills in defaults for what is missing or
// unreadable. RunStarted adds a run and RunEnded takes it out by id; between them ControlRuns
// compares the clock with the limit or stop time of the runs it follows. Each pass finds the
// shortest wait afresh and sets or stops the timer, so a change that needs an earlier wake-up just
// calls ControlRuns.
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// "N:SS" or "N:MM": one or two digits, a colon, two digits below 60; the first times 60
// plus the second. nullopt for any other text.
std::optional<int> readColonPair(const std::string& text) {
    const std::size_t colon = text.find(':');
    // A missing colon gives npos, which fails the test for 1 or 2; the length test then keeps both
    // index reads inside the text. "1:30" has its colon at 1 and length 4.
    const bool shaped = (colon == 1 || colon == 2) && text.size() == colon + 3 &&
                        std::all_of(text.begin(), text.begin() + static_cast<long>(colon), digit) &&
                        digit(text[colon + 1]) && digit(text[colon + 2]);
    if (!shaped)
        return std::nullopt;
    const int first = std::stoi(text.substr(0, colon));
    const int second = std::stoi(text.substr(colon + 1));
    if (second > 59)
        return std::nullopt;
    return first * 60 + second;
}

// "0:00" has the right shape but counts as unreadable, so a Value from here is at least 1.
ControlValue readPair(const std::string* value) {
    if (!value || value->empty())
        return {};
    const auto amount = readColonPair(*value);
    if (!amount || *amount == 0)
        return {ControlValue::State::Unreadable, 0};
    return {ControlValue::State::Value, *amount};
}

int valueOr(const ControlValue& read, int otherwise) {
    return read.state == ControlValue::State::Value ? read.value : otherwise;
}

std::string twoPart(int amount) {
    const int rest = amount % 60;
    // The zero keeps two digits after the colon, as readColonPair demands: 65 gives "1:05".
    return std::to_string(amount / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// Seconds from one local reading to another, the zone's change between them taken out.
std::int64_t secondsFrom(const platform::LocalTime& from, const platform::LocalTime& to) {
    // Clocks going from 1:59:30 to 3:00:30 as the offset grows by 3600 read 3660 seconds apart,
    // but 60 have passed.
    return SecondsBetween(from.time, to.time) - (to.utcOffset - from.utcOffset);
}

// A run stays in runs until RunEnded, even when stopped. A timer of 0 means none is armed.
struct Control {
    std::vector<LiveRun> runs;
    std::vector<PendingRetry> retries;
    std::uint64_t nextId = 1;
    std::int32_t timer = 0;
    std::function<void(const PendingRetry&)> starter;
};
Control control;

bool sameJob(const std::string& a, const std::string& b) {
    return platform::equalsFolded(a, b);
}

// why is kept as a bare pointer, so its text must outlive the run. The stop is noted before the
// signal goes out, and stoppedBy then keeps the run from being stopped again.
void stop(LiveRun& run, const char* why, const platform::LocalTime& now) {
    run.stoppedBy = why;
    run.stoppedAt = now;
    run.ranSeconds = static_cast<int>(std::max<std::int64_t>(0, secondsFrom(run.started, now)));
    platform::StopFollowedGroup(run.group);
}

void timerFired(void*, std::uint32_t, std::intptr_t, std::uint32_t) {
    ControlRuns();
}

void disarm() {
    if (control.timer > 0)
        platform::KillTimer(nullptr, control.timer);
    control.timer = 0;
}

// One timer for the next thing to do, in whole seconds from now; none when nothing waits.
void arm(std::optional<std::int64_t> seconds) {
    disarm();
    if (!seconds)
        return;
    // A wait past a day is cut to 86,400 seconds; ControlRuns then wakes early and arms again. The
    // product, 86,400,000, fits the 32-bit argument.
    const std::int64_t wait = std::clamp<std::int64_t>(*seconds, 1, 24 * 3600);
    control.timer =
        platform::SetTimer(nullptr, 0, static_cast<std::uint32_t>(wait * 1000), timerFired);
}

} // namespace

ControlValue ReadTimeLimit(const std::string* value) {
    const ControlValue read = readPair(value);
    if (read.state == ControlValue::State::Value && read.value > kMostTimeLimitMinutes)
        return {ControlValue::State::Unreadable, 0};
    return read;
}

ControlValue ReadIfRunning(const std::string* value) {
    if (!value || value->empty())
        return {};
    for (const auto& [word, how] :
         {std::pair{"Parallel", IfRunning::Parallel}, std::pair{"Skip", IfRunning::Skip},
          std::pair{"Stop", IfRunning::Stop}})
        if (platform::equalsFolded(*value, word))
            return {ControlValue::State::Value, static_cast<int>(how)};
    return {ControlValue::State::Unreadable, 0};
}

ControlValue ReadRetry(const std::string* value) {
    if (!value || value->empty())
        return {};
    // Two digits at most keep stoi in range, and a sign is refused. Unlike the time values, 0 is
    // accepted.
    if (value->size() > 2 || !std::all_of(value->begin(), value->end(), digit))
        return {ControlValue::State::Unreadable, 0};
    const int count = std::stoi(*value);
    if (count > kMostRetries)
        return {ControlValue::State::Unreadable, 0};
    return {ControlValue::State::Value, count};
}

ControlValue ReadRetryAfter(const std::string* value) {
    return readPair(value);
}

RunControl RunControlOf(const JobFields& job) {
    const auto read = [&job](JobKey key, ControlValue (*reader)(const std::string*)) {
        const auto& value = job[key];
        if (!value)
            return reader(nullptr);
        const std::string text(*value);
        return reader(&text);
    };
    RunControl out;
    out.limitMinutes = valueOr(read(JobKey::TimeLimit, ReadTimeLimit), 0);
    out.ifRunning = static_cast<IfRunning>(valueOr(read(JobKey::IfRunning, ReadIfRunning), 0));
    out.retries = valueOr(read(JobKey::Retry, ReadRetry), 0);
    out.retryAfterSeconds =
        valueOr(read(JobKey::RetryAfter, ReadRetryAfter), kDefaultRetryAfterSeconds);
    return out;
}

std::string TimeLimitText(int minutes) {
    return twoPart(minutes);
}

std::uint64_t RunStarted(const std::string& description, const RunControl& runControl,
                         const RunStart& start, int group) {
    LiveRun run;
    run.id = control.nextId++;
    run.description = description;
    run.started = platform::clock().local();
    run.control = runControl;
    run.start = start;
    run.group = group;
    control.runs.push_back(run);
    if (runControl.limitMinutes > 0 && group > 0)
        ControlRuns();
    return run.id;
}

std::optional<LiveRun> RunEnded(std::uint64_t id) {
    const auto it = std::find_if(control.runs.begin(), control.runs.end(),
                                 [id](const LiveRun& run) { return run.id == id; });
    if (it == control.runs.end())
        return std::nullopt;
    // Copied before the erase destroys it, and erased before ControlRuns so the next wait no
    // longer counts it.
    LiveRun run = *it;
    control.runs.erase(it);
    if (run.control.limitMinutes > 0 || run.stoppedBy)
        ControlRuns(); // the timer may have nothing left to wait for
    return run;
}

// The pointers lead into control.runs: RunStarted, RunEnded and ClearRunControl can leave them
// dangling.
std::vector<const LiveRun*> LiveRunsOf(const std::string& description) {
    std::vector<const LiveRun*> out;
    for (const LiveRun& run : control.runs)
        if (sameJob(run.description, description))
            out.push_back(&run);
    return out;
}

int StopRunsOf(const std::string& description, const char* why) {
    const platform::LocalTime now = platform::clock().local();
    int stopped = 0;
    // A run stopped earlier keeps its first reason and grace time, and is not counted again.
    for (LiveRun& run : control.runs)
        if (!run.stoppedBy && run.group > 0 && sameJob(run.description, description)) {
            stop(run, why, now);
            ++stopped;
        }
    if (stopped > 0)
        ControlRuns();
    return stopped;
}

void AddPendingRetry(const PendingRetry& retry) {
    // At most one retry per job is kept, which lets PendingRetryOf return the first match.
    DropPendingRetry(retry.description);
    control.retries.push_back(retry);
    ControlRuns();
}

const PendingRetry* PendingRetryOf(const std::string& description) {
    for (const PendingRetry& retry : control.retries)
        if (sameJob(retry.description, description))
            return &retry;
    return nullptr;
}

// The timer is left alone; if it fires with nothing due, ControlRuns sets the next wait or stops
// it.
bool DropPendingRetry(const std::string& description) {
    return std::erase_if(control.retries, [&](const PendingRetry& retry) {
               return sameJob(retry.description, description);
           }) > 0;
}

std::vector<PendingRetry> TakePendingRetries() {
    std::vector<PendingRetry> taken;
    // Emptied before ControlRuns, which would otherwise start those already due.
    taken.swap(control.retries);
    ControlRuns();
    return taken;
}

void SetRetryStarter(std::function<void(const PendingRetry&)> starter) {
    control.starter = std::move(starter);
}

void ControlRuns() {
    // Nothing to watch: no clock read, no timer.
    const bool watching =
        !control.retries.empty() ||
        std::any_of(control.runs.begin(), control.runs.end(), [](const LiveRun& run) {
            return run.group > 0 && (run.control.limitMinutes > 0 || run.stoppedBy);
        });
    if (!watching) {
        disarm();
        return;
    }
    const platform::LocalTime now = platform::clock().local();
    std::optional<std::int64_t> next;
    const auto soon = [&next](std::int64_t seconds) {
        next = next ? std::min(*next, seconds) : seconds;
    };
    for (LiveRun& run : control.runs) {
        if (run.group <= 0)
            continue;
        const std::int64_t ran = secondsFrom(run.started, now);
        // A stopped run is judged by its grace time alone: 4 seconds after the stop it waits 6
        // more, from 10 on its group is killed.
        if (run.stoppedBy) {
            const std::int64_t since = secondsFrom(run.stoppedAt, now);
            if (since >= kStopGraceSeconds)
                platform::KillFollowedGroup(run.group); // its end comes with the kill
            else
                soon(kStopGraceSeconds - since);
            continue;
        }
        if (run.control.limitMinutes <= 0)
            continue;
        const std::int64_t limit = std::int64_t{60} * run.control.limitMinutes;
        if (ran >= limit) {
            stop(run, kStoppedByLimit, now);
            soon(kStopGraceSeconds);
            continue;
        }
        // The row says the minutes run: it is told at each new one.
        if (const JobResult* result = LastResultOf(run.description);
            result && result->kind == JobResult::Kind::Running && ran >= 60 && ran % 60 < 30)
            RecordJobLimit(run.description, run.control.limitMinutes);
        // Wakes at the next full minute or the limit, whichever is nearer: 65 seconds into a
        // 3-minute limit, 55 rather than 115.
        soon(std::min(limit - ran, 60 - ran % 60));
    }
    // A retry starts anew what the starter does; the list may change meanwhile.
    std::vector<PendingRetry> due;
    // Due retries leave the list before any starts, so a nested ControlRuns cannot start them
    // twice.
    std::erase_if(control.retries, [&](const PendingRetry& retry) {
        const std::int64_t wait = SecondsBetween(now.time, retry.at);
        if (wait > 0) {
            soon(wait);
            return false;
        }
        due.push_back(retry);
        return true;
    });
    // Armed before the starters run: one that adds a retry arms the timer itself, and doing it
    // afterwards would replace that wait with an outdated one.
    arm(next);
    for (const PendingRetry& retry : due)
        if (control.starter)
            control.starter(retry);
}

bool RunControlTimerArmed() {
    return control.timer > 0;
}

// nextId runs on, so an id from before the clearing never matches a later run; the starter stays
// too.
void ClearRunControl() {
    disarm();
    control.runs.clear();
    control.retries.clear();
}
