// SPDX-License-Identifier: MIT
#include "modTime.h"

#include "CatchUp.h"
#include "ClockWatch.h"
#include "DateTimeText.h"
#include "DueRule.h"
#include "EngineObserver.h"
#include "Flag.h"
#include "JobResults.h"
#include "NextStart.h"
#include "RunControl.h"
#include "RunHistory.h"
#include "modmain.h"
#include "platform/Clock.h"
#include "platform/ClockChange.h"
#include "platform/ProcessLauncher.h"
#include "platform/Timer.h"
#include "profile/PrivateProfile.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

std::int32_t gTimerId = 0;

namespace {

// The user stopped the timer: no retry is started or planned until it starts again.
bool retriesHeld = false;

constexpr std::uint32_t kTickPeriodMs = 25000;
std::uint32_t tickPeriodMs = kTickPeriodMs;
constexpr int kNormalWindow = 1;

// The start of the coming minute, when it comes before the period's next tick can.
struct MinuteAhead {
    DateTime next;        // the wall minute after the reading's
    DateTime wall;        // the wall minute that begins then, as the zone has it then
    std::uint32_t waitMs; // from the reading
    bool due = false;     // whether some job starts in it
};

// What the tick keeps between ticks, in memory only.
struct TickMemory {
    ClockWatch clock;
    // The jobs of the task file at `taskFile` the tick started (or tried to) in `minute`, by
    // folded description: the file reloaded within that minute may read "False" for them
    // again.
    DateTime minute;
    std::string taskFile;
    std::set<std::string> started;
    // The local time of the latest tick of this process, whether the timer stopped since
    // or not: the minutes after it went by unticked until the next one.
    std::optional<DateTime> previousTick;
    // Missed times found and waiting for their tick, one a tick, earliest first.
    struct PendingCatchUp {
        std::string description;
        DateTime missed;
        std::int32_t position; // where the job stood when it was found
    };
    std::vector<PendingCatchUp> catchUps;
    // Flags that found the task file just changed by another program, or changed under the
    // write: set in memory, written at the next tick, by folded description; for the task
    // file at unwrittenIn only.
    std::vector<std::pair<std::string, bool>> unwrittenFlags;
    std::string unwrittenIn;
    // Flags written so far, and the jobs the latest tick wrote one for.
    std::uint64_t flagWrites = 0;
    std::vector<std::int32_t> written;
    // Where the entry for today stood in each job at the last tick (1-based, 0 for none), by
    // the job's position: a hint, checked against the entry's key before it is used.
    std::vector<std::int32_t> todayAt;
    std::int32_t todayAtLast = 0; // where the job before found its entry for today
    // The coming minute this tick looks ahead to, and the extra tick planned for its start.
    std::optional<MinuteAhead> ahead;
    std::int32_t extraTick = 0;
    bool timerRunning = false;
};
TickMemory memory;

// Why each job's kept output is refused, until a start keeps it again.
std::map<std::string, std::string> outputRefusals;
platform::DateTime lastTickTime;

void tellNearStart(const std::string& text) {
    TellObservers([&](EngineObserver& observer) { observer.nearStartChanged(text); });
}

// The job's time for a weekday, or nullopt when it has none that reads as a time of day.
std::optional<DateTime> jobTime(iniSection& job, const std::string& weekday) {
    const IniItem* entry = FindEntry(job, weekday);
    if (!entry || entry->Value.empty())
        return std::nullopt;
    return ParseTimeOfDay(entry->Value);
}

std::optional<DateTime> timeOf(const IniItem* entry) {
    if (!entry || entry->Value.empty())
        return std::nullopt;
    return ParseTimeOfDay(entry->Value);
}

// The job's entry for today, as FindEntry finds it (keys are unique in a section, any case).
// Most ticks find it where the last one did, so a tick reads that one entry of each job
// rather than every entry before it: the loop stays near the memory it must read. A job
// without one is looked through without an error thrown.
const IniItem* todayEntry(iniSection& job, std::int32_t position, const std::string& today) {
    const auto slot = static_cast<std::size_t>(position - 1);
    if (slot >= memory.todayAt.size())
        memory.todayAt.resize(slot + 1, 0);
    std::int32_t& at = memory.todayAt[slot];
    const std::int32_t count = job.Count();
    // Not found there (a new day, a first tick): jobs written alike hold it where the job
    // before did.
    for (const std::int32_t guess : {at, memory.todayAtLast}) {
        if (guess > 0 && guess <= count) {
            const IniItem& entry = job.Item(guess);
            if (platform::equalsFolded(entry.Name, today)) {
                at = memory.todayAtLast = guess;
                return &entry;
            }
        }
    }
    at = 0;
    for (const IniItem& entry : job) {
        ++at;
        if (platform::equalsFolded(entry.Name, today)) {
            memory.todayAtLast = at;
            return &entry;
        }
    }
    at = 0;
    return nullptr;
}

// A window style that cannot be read still starts the program, in a normal window.
int windowStyle(const JobFields& job) {
    const auto& value = job[JobKey::WindowMode];
    int style = kNormalWindow;
    if (value &&
        std::from_chars(value->data(), value->data() + value->size(), style).ec != std::errc{})
        style = kNormalWindow;
    return style;
}

// Whether the job's output is kept: KeepOutput reads as True (missing or unreadable: no).
bool keepsOutput(const JobFields& job) {
    const auto& value = job[JobKey::KeepOutput];
    return value && ReadFlag(*value).value_or(false);
}

// How a run ended, as its record keeps it: a run Ticklane stopped is told as stopped, with
// how long it had run, not by the signal that ended it.
struct RunOutcome {
    JobResult::Kind kind = JobResult::Kind::Exited;
    int code = 0;
    std::string reason;
};

RunOutcome outcomeOf(const platform::ProcessEnd& end, const std::optional<LiveRun>& live) {
    if (live && live->stoppedBy)
        return {JobResult::Kind::Stopped, live->ranSeconds, live->stoppedBy};
    return {end.signalled ? JobResult::Kind::Signalled : JobResult::Kind::Exited, end.code, {}};
}

bool isBadOutcome(const RunOutcome& outcome) {
    return outcome.kind != JobResult::Kind::Exited || outcome.code != 0;
}

// Whether the job, as the task file holds it now, is still the one of that description.
iniSection* jobNamed(const std::string& description) {
    if (!gTaskFile)
        return nullptr;
    try {
        return &gTaskFile->Item(description);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// When the next retry of a start that ended badly at `now` comes: after the wait, while
// retries are left, before the job's next time and within its catch-up limit; nullopt for
// none. A stop by Ticklane is not retried.
std::optional<DateTime> retryTimeOf(iniSection& job, const RunControl& control,
                                    const RunStart& start, const RunOutcome& outcome,
                                    const DateTime& now) {
    if (retriesHeld || outcome.kind == JobResult::Kind::Stopped || start.attempt > control.retries)
        return std::nullopt;
    const DateTime at = AddSeconds(now, control.retryAfterSeconds);
    JobFields fields = JobFieldsOf(job);
    // A start at its time marks the job as run, a failed one too, but only once it returns.
    const std::string set = FlagText(true);
    if (start.due && fields[JobKey::HasRunToday])
        fields[JobKey::HasRunToday] = set;
    const NextStart next = NextStartOf(fields, now);
    if (next.when && at >= *next.when)
        return std::nullopt;
    const CatchUpLimit limit = CatchUpLimitOf(fields);
    if (start.due && limit.state == CatchUpLimit::State::Limit &&
        SecondsBetween(*start.due, at) > std::int64_t{60} * limit.minutes)
        return std::nullopt;
    return at;
}

// A followed run of the job started at `started` has ended: its kept output is marked with
// how the program ended (a run Ticklane stopped by the signal that ended it), and its record
// updated, unless the job was renamed or deleted meanwhile, which lost its record; a bad end
// is retried as the job asks.
void jobEnded(const std::string& description, const DateTime& started,
              const std::string& outputFile, const platform::ProcessEnd& end, const RunStart& start,
              const RunControl& control, const RunOutcome& outcome) {
    if (!outputFile.empty())
        MarkOutputEnded(outputFile,
                        end.signalled ? JobResult::Kind::Signalled : JobResult::Kind::Exited,
                        end.code);
    iniSection* job = jobNamed(description);
    if (!job)
        return;
    const DateTime now = platform::clock().now();
    const auto retryAt =
        isBadOutcome(outcome) ? retryTimeOf(*job, control, start, outcome, now) : std::nullopt;
    RecordJobEnded(description, started, now, outcome.kind, outcome.code, outcome.reason,
                   start.attempt, control.retries, retryAt);
    if (retryAt)
        AddPendingRetry(
            {description, *retryAt, {kByRetry, start.due, start.attempt + 1}, control.retries});
}

// A run that ended badly is entered in the day's log at its end, beside its start entry,
// in the same form. One that ended in the second it started is entered a second later, so
// that the end does not take the start entry's place in their shared section.
void logBadEnd(const std::string& description, const DateTime& started, const DateTime& ended,
               const RunOutcome& end) {
    if (!isBadOutcome(end))
        return;
    std::string words;
    if (end.kind == JobResult::Kind::Stopped)
        words = " was stopped after " + TimeLimitText(end.code / 60) + " (" + end.reason + ").";
    else if (end.kind == JobResult::Kind::Signalled)
        words = " was killed by signal " + std::to_string(end.code) + ".";
    else
        words = " ended with exit code " + std::to_string(end.code) + ".";
    const DateTime at = std::max(ended, AddSeconds(started, 1));
    WriteLogEntry(at, description, "\"" + description + "\"" + words);
}

// IfRunning before a start while a run of the job goes on: Skip holds the start back and
// keeps why in the history; Stop stops the running ones first. Each is told. False when
// the start is held back.
bool makeWayFor(iniSection& job, const RunControl& control, const DateTime& when,
                const RunStart& start) {
    if (control.ifRunning == IfRunning::Parallel)
        return true;
    const std::vector<const LiveRun*> live = LiveRunsOf(job.Name);
    if (live.empty())
        return true;
    const std::string since = FormatShortTime(live.back()->started.time);
    const auto tell = [&job](const std::string& title, const std::string& words) {
        TellObservers([&](EngineObserver& observer) {
            observer.runControlTold(job.Name, "\"" + job.Name + "\" " + title, words);
        });
    };
    if (control.ifRunning == IfRunning::Skip) {
        const std::string words = "skipped: the run of " + since + " still runs";
        RecordRunSkipped(job.Name, start.due, when, start.by, words);
        tell("skipped", words);
        return false;
    }
    StopRunsOf(job.Name, kStoppedByNextStart);
    tell("stopped", "stopped the run of " + since + " to start anew");
    return true;
}

// Starts the job's program, follows it to its end and tells the main window how that went.
// True when it started.
void startRetry(const PendingRetry& retry);

bool startJob(iniSection& job, const DateTime& when, const RunStart& start) {
    SetRetryStarter(startRetry);
    const JobFields fields = JobFieldsOf(job);
    const RunControl control = RunControlOf(fields);
    // Copied at once: the views are the job's entries, which what follows may replace.
    const std::string commandLine(fields[JobKey::CommandLine].value_or(std::string_view()));
    const int style = windowStyle(fields);
    const bool keepOutput = keepsOutput(fields);
    // A start other than a retry begins a series of its own.
    if (start.attempt == 1)
        DropPendingRetry(job.Name);
    if (!makeWayFor(job, control, when, start))
        return false;
    const std::string description = job.Name;
    platform::StartOptions options;
    NewOutput output; // held open until the program has started
    if (keepOutput) {
        output = NewOutputFileFor(description, when);
        options.outputFile = output.name;
        options.outputFolder = output.folder.fd();
        options.outputCap = kKeptOutputBytes;
        options.cutNote = kOutputCutNote;
        options.noRoomNote = kOutputNoRoomNote;
        // A refused folder: the output goes where it would without the key.
        if (output.refusal.empty())
            outputRefusals.erase(description);
        else
            outputRefusals[description] = output.refusal;
        TellObservers([&](EngineObserver& observer) {
            observer.keptOutputRefused(description, output.refusal);
        });
    }
    // Known only once the start is told, which may come after the end of a program that ends
    // at once: the end then waits for it.
    auto run = std::make_shared<RunId>(0);
    auto watched = std::make_shared<std::uint64_t>(0);
    auto endSeen = std::make_shared<std::optional<std::pair<DateTime, RunOutcome>>>();
    const bool started = platform::StartFollowedProcess(
        commandLine, style, options,
        [description, when, run, watched, endSeen, start, control,
         outputFile = output.path](const platform::ProcessEnd& end) {
            const DateTime now = platform::clock().now();
            const RunOutcome outcome = outcomeOf(end, RunEnded(*watched));
            if (*run == 0)
                *endSeen = std::make_pair(now, outcome);
            else
                RecordRunEnded(*run, now, outcome.kind, outcome.code, outcome.reason);
            logBadEnd(description, when, now, outcome);
            jobEnded(description, when, outputFile, end, start, control, outcome);
        });
    const int error = errno;
    if (started)
        *watched = RunStarted(description, control, start, platform::LastFollowedGroup());
    const std::string reason = started ? std::string() : StartFailureReason(commandLine, error);
    const RunOutcome failed{JobResult::Kind::NotStarted, 0, reason};
    const auto retryAt = started ? std::nullopt : retryTimeOf(job, control, start, failed, when);
    if (started) {
        TellObservers([&](EngineObserver& observer) { observer.jobStarted(description); });
    } else if (!retryAt) { // a failed start retried is told after the last attempt
        const std::string why = start.attempt > 1 ? "failed " + std::to_string(start.attempt) +
                                                        " times, last: " + reason
                                                  : reason;
        TellObservers([&](EngineObserver& observer) { observer.jobStartFailed(description, why); });
    }
    if (started) {
        RecordJobStarted(description, when);
        if (start.attempt > 1)
            RecordJobAttempt(description, start.attempt, control.retries, std::nullopt);
        if (control.limitMinutes > 0)
            RecordJobLimit(description, control.limitMinutes);
        *run = RecordRunStarted(description, start.due, when, start.by, output.path);
        if (const auto& seen = *endSeen)
            RecordRunEnded(*run, seen->first, seen->second.kind, seen->second.code,
                           seen->second.reason);
    } else {
        RecordJobStartFailed(description, when, reason);
        if (start.attempt > 1 || retryAt)
            RecordJobAttempt(description, start.attempt, control.retries, retryAt);
        RecordRunStartFailed(description, start.due, when, start.by, reason);
        if (retryAt)
            AddPendingRetry(
                {description, *retryAt, {kByRetry, start.due, start.attempt + 1}, control.retries});
    }
    return started;
}

// A retry whose time has come starts as its first start did, unless the job went away.
void startRetry(const PendingRetry& retry) {
    iniSection* job = jobNamed(retry.description);
    if (!job)
        return;
    const DateTime now = platform::clock().now();
    if (startJob(*job, now, retry.start))
        WriteLogEntry(now, job->Name, "\"" + job->Name + "\" was executed successfully.");
}

void logStart(iniSection& job, const DateTime& when) {
    WriteLogEntry(when, job.Name, "\"" + job.Name + "\" was executed successfully.");
}

// Whether a flag write failed because another program had the task file: it was changed
// too lately to be written over, or changed under the write and no longer holds the job.
bool outsideWriterHad() {
    const int error = platform::GetLastError();
    return error == EAGAIN || error == ESTALE;
}

void keepUnwritten(const std::string& description, bool value, bool unwritten) {
    const std::string key = platform::foldedAscii(description);
    std::erase_if(memory.unwrittenFlags, [&key](const auto& kept) { return kept.first == key; });
    if (!unwritten)
        return;
    if (gTaskFile && gTaskFile->Name() != memory.unwrittenIn) {
        memory.unwrittenFlags.clear();
        memory.unwrittenIn = gTaskFile->Name();
    }
    memory.unwrittenFlags.emplace_back(key, value);
}

void setFlag(IniItem& flag, bool value) {
    ++memory.flagWrites;
    flag.Value = FlagText(value);
    // A failed write leaves the file behind memory until the task file is next saved; one
    // that another program's writing stopped is made again at the next tick.
    const bool saved = flag.Save();
    keepUnwritten(flag.Parent->Name, value, !saved && outsideWriterHad());
}

// Writes the flags kept from earlier ticks into the jobs as the task file now holds them
// (reloaded since, they may read otherwise), unless the job is gone.
void writeUnwrittenFlags(IniFile& tasks) {
    if (memory.unwrittenFlags.empty())
        return;
    const auto kept = std::move(memory.unwrittenFlags);
    memory.unwrittenFlags.clear();
    if (tasks.Name() != memory.unwrittenIn)
        return; // another task file's
    const std::int32_t count = tasks.Count();
    for (std::int32_t position = 1; position <= count; ++position) {
        iniSection& job = tasks.Item(position);
        const std::string key = platform::foldedAscii(job.Name);
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&key](const auto& flag) { return flag.first == key; });
        IniItem* flag = found == kept.end() ? nullptr : FindEntry(job, "HasRunToday");
        if (!flag)
            continue;
        setFlag(*flag, found->second);
        memory.written.push_back(position);
    }
}

// The due minute. A failed start sets the flag all the same, so the job is not tried again
// in that minute.
void runIfDue(iniSection& job, IniItem& flag, const DateTime& tickTime, const DateTime& due) {
    if (!memory.started.insert(platform::foldedAscii(job.Name)).second) {
        setFlag(flag, true); // started already, before a reload gave back "False"
        return;
    }
    const bool started = startJob(job, tickTime, {kByTime, due, 1});
    setFlag(flag, true);
    tellNearStart("");
    if (started)
        logStart(job, tickTime);
}

// The re-arm window: a job that has run is made ready for its time minutesAhead away. One
// re-armed late, for a time the clocks skipped, starts at once and is not shown.
void rearm(iniSection& job, IniItem& flag, std::int64_t minutesAhead) {
    setFlag(flag, false);
    if (minutesAhead >= 1)
        tellNearStart("\"" + job.Name + "\"\r\n  in about " + std::to_string(minutesAhead) +
                      " minutes.");
}

// Does what the rule decided in some minute for a job due at `due`, at this tick.
void apply(iniSection& job, IniItem& flag, const DueStep& step, const DateTime& due,
           const DateTime& tickTime) {
    if (step.action == DueStep::Action::Start)
        runIfDue(job, flag, tickTime, due);
    else if (step.action == DueStep::Action::Rearm)
        rearm(job, flag, SecondsBetween(MinuteOf(tickTime), due) / 60);
}

DateTime dueOf(const DateTime& minute, const DueStep& step) {
    return AddSeconds(MinuteOf(minute), std::int64_t{60} * step.minutesAhead);
}

// The clocks just went forward over these minutes: what the rule would have done in them
// is done now, so a job timed in them starts at this tick, once (the minute's record of
// starts sees to that), and one whose re-arm window lay in them is ready at its time.
void catchUp(iniSection& job, const std::vector<DateTime>& skipped, const DateTime& tickTime) {
    IniItem* flag = FindEntry(job, "HasRunToday");
    if (!flag)
        return; // never started
    std::optional<DateTime> day;
    std::optional<DateTime> today;
    std::optional<DateTime> tomorrow;
    for (const DateTime& minute : skipped) {
        if (!day || !SameDate(*day, minute)) {
            day = minute;
            today = jobTime(job, FormatWeekday(minute));
            tomorrow = jobTime(job, FormatWeekday(AddSeconds(minute, kSecondsPerDay)));
        }
        const DueStep step = DueStepOf(today, tomorrow, minute, RunFlagOf(&flag->Value));
        apply(job, *flag, step, dueOf(minute, step), tickTime);
    }
}

// The coming minute, when it begins before the period's next tick could come (a coarse
// timer may come 5% of its period late), so that a job due in it would wait for that tick.
// The wall minute is the zone's at that moment: the clocks may go forward or back then.
std::optional<MinuteAhead> minuteBeforeNextTick(const platform::LocalTime& reading) {
    const std::int64_t waitMs =
        60'000 - (std::int64_t{reading.time.second} * 1000 + reading.millisecond);
    if (waitMs <= 0 || waitMs > tickPeriodMs + tickPeriodMs / 20)
        return std::nullopt;
    const DateTime wall = MinuteOf(platform::clock().localIn((waitMs + 999) / 1000).time);
    return MinuteAhead{AddSeconds(MinuteOf(reading.time), 60), wall,
                       static_cast<std::uint32_t>(waitMs)};
}

// Whether the tick at the start of the coming minute starts the job, by the tick's rule:
// in that minute (`time` is the job's time on its day), or, when the clocks go forward to
// it, in a minute they skip, which that tick makes up.
bool startsAt(iniSection& job, const std::optional<DateTime>& time, const MinuteAhead& ahead) {
    if (ahead.wall > ahead.next) {
        const NextStart next = NextStartOf(JobFieldsOf(job), ahead.next);
        return next.when && *next.when <= ahead.wall;
    }
    // Most jobs' times are elsewhere: the rule and the flag are looked up only for a job
    // whose time falls in that minute.
    if (!time || time->hour != ahead.wall.hour || time->minute != ahead.wall.minute)
        return false;
    const IniItem* flag = FindEntry(job, "HasRunToday");
    return DueStepOf(time, std::nullopt, ahead.wall, RunFlagOf(flag ? &flag->Value : nullptr))
                   .action == DueStep::Action::Start &&
           !memory.clock.repeats(ahead.wall);
}

void noteStartAhead(iniSection& job, const std::optional<DateTime>& todayTime,
                    const DateTime& tickTime) {
    if (!memory.ahead || memory.ahead->due)
        return;
    MinuteAhead& ahead = *memory.ahead;
    ahead.due = startsAt(
        job, SameDate(ahead.wall, tickTime) ? todayTime : jobTime(job, FormatWeekday(ahead.wall)),
        ahead);
}

void cancelExtraTick() {
    if (memory.extraTick > 0)
        platform::KillTimer(nullptr, memory.extraTick);
    memory.extraTick = 0;
}

// One tick more, at the start of the coming minute, when a job is due in it and the timer
// runs; the period's own ticks go on as they were.
void armExtraTick() {
    cancelExtraTick();
    if (memory.timerRunning && memory.ahead && memory.ahead->due)
        memory.extraTick = platform::SetTimerOnce(nullptr, memory.ahead->waitMs, TickProc);
}

// What the rule decides for the job in the tick's own minute, done.
void stepJob(iniSection& job, const std::optional<DateTime>& todayTime,
             const std::optional<DateTime>& tomorrowTime, const DateTime& tickTime) {
    // Most jobs are far from their times: the flag is looked up only when one would count.
    const auto inReach = [&](RunFlag flag) {
        return DueStepOf(todayTime, tomorrowTime, tickTime, flag).action != DueStep::Action::None;
    };
    if (!inReach(RunFlag::False) && !inReach(RunFlag::Set))
        return;
    IniItem* flag = FindEntry(job, "HasRunToday");
    const DueStep step =
        DueStepOf(todayTime, tomorrowTime, tickTime, RunFlagOf(flag ? &flag->Value : nullptr));
    if (step.action == DueStep::Action::None)
        return; // so flag is set below: a job without one never gets a step
    const DateTime due = dueOf(tickTime, step);
    // The clocks went back: this step was taken before, in the first pass of these minutes.
    if (memory.clock.repeats(due))
        return;
    apply(job, *flag, step, due, tickTime);
}

void checkJob(iniSection& job, std::int32_t position, const DateTime& tickTime,
              const std::string& today, const std::string& tomorrow) {
    if (!memory.clock.skipped().empty())
        catchUp(job, memory.clock.skipped(), tickTime);
    const auto todayTime = timeOf(todayEntry(job, position, today));
    const auto tomorrowTime = tomorrow.empty() ? std::nullopt : jobTime(job, tomorrow);
    stepJob(job, todayTime, tomorrowTime, tickTime);
    noteStartAhead(job, todayTime, tickTime);
}

// What may be done now about the job's missed times: those since the previous tick, or the
// one found before and given.
CatchUpCall catchUpCallOf(iniSection& job, const DateTime& tickTime,
                          const std::optional<DateTime>& missed = std::nullopt) {
    return MayCatchUp(
        JobFieldsOf(job),
        {LastStartOf(job.Name), memory.previousTick, JobResultsWriteFailure().empty(), missed},
        tickTime);
}

// After minutes went by unticked, finds the missed times of the jobs with CatchUp and tells
// them in one message; then starts the earliest one waiting, one a tick, as the due minute
// would (log entry, flag), so a morning resume does not start every job at once.
void makeUpMissedStarts(IniFile& tasks, const DateTime& tickTime) {
    const bool unticked = !memory.previousTick ||
                          SecondsBetween(MinuteOf(*memory.previousTick), MinuteOf(tickTime)) >= 120;
    std::vector<CatchUpTold> told;
    if (unticked) {
        const std::int32_t count = tasks.Count();
        for (std::int32_t position = 1; position <= count; ++position) {
            iniSection& job = tasks.Item(position);
            // Most jobs have no CatchUp key: such a job is passed by before its entries
            // are read, so the first tick after a start stays near the cost of any other.
            if (!HasJobKey(job, JobKey::CatchUp) ||
                memory.started.count(platform::foldedAscii(job.Name)) != 0)
                continue;
            const CatchUpCall call = catchUpCallOf(job, tickTime);
            if (call.action == CatchUpStep::Action::None)
                continue;
            std::erase_if(memory.catchUps, [&](const TickMemory::PendingCatchUp& pending) {
                return platform::foldedAscii(pending.description) ==
                       platform::foldedAscii(job.Name);
            });
            if (call.hold == CatchUpHold::FlagWithoutRecord)
                continue;
            if (call.hold == CatchUpHold::ResultsUnwritable) {
                catchUpRecord().notMadeUp(job.Name, call.missed, tickTime);
                told.push_back({job.Name, call.missed, std::nullopt, true});
            } else if (call.action == CatchUpStep::Action::Start) {
                memory.catchUps.push_back({job.Name, call.missed, position});
                told.push_back({job.Name, call.missed, std::nullopt});
                // Its row words the catch-up as its next start until it is made.
                memory.written.push_back(position);
            } else {
                catchUpRecord().tooLate(job.Name, call.missed, tickTime, call.limitMinutes);
                told.push_back({job.Name, call.missed, call.limitMinutes});
            }
        }
        std::stable_sort(memory.catchUps.begin(), memory.catchUps.end(),
                         [](const auto& a, const auto& b) { return a.missed < b.missed; });
    }
    while (!memory.catchUps.empty()) {
        const TickMemory::PendingCatchUp pending = memory.catchUps.front();
        memory.catchUps.erase(memory.catchUps.begin());
        iniSection* job = nullptr;
        try {
            job = &tasks.Item(pending.description);
        } catch (const std::exception&) {
            continue; // deleted or renamed since
        }
        if (memory.started.count(platform::foldedAscii(job->Name)) != 0)
            continue; // started in this minute already
        const CatchUpCall call = catchUpCallOf(*job, tickTime, pending.missed);
        if (call.action != CatchUpStep::Action::Start) {
            if (call.action == CatchUpStep::Action::TooLate)
                catchUpRecord().tooLate(job->Name, pending.missed, tickTime, call.limitMinutes);
            continue;
        }
        // The results stopped taking writes since it was found.
        if (call.hold != CatchUpHold::None) {
            if (call.hold == CatchUpHold::ResultsUnwritable)
                catchUpRecord().notMadeUp(job->Name, pending.missed, tickTime);
            continue;
        }
        memory.started.insert(platform::foldedAscii(job->Name));
        const bool started = startJob(*job, tickTime, {kByCatchUp, pending.missed, 1});
        setFlag(*FindEntry(*job, "HasRunToday"), true);
        // The window words the job's row anew, as for a flag the job loop wrote; a job that
        // moved since it was found (a reload) is in rows that were filled anew.
        if (pending.position <= tasks.Count() && &tasks.Item(pending.position) == job)
            memory.written.push_back(pending.position);
        // A start that failed is told by the job's result, not as made up.
        if (started) {
            logStart(*job, tickTime);
            catchUpRecord().madeUp(job->Name, pending.missed, tickTime);
        } else {
            catchUpRecord().forget(job->Name);
        }
        break;
    }
    std::stable_sort(told.begin(), told.end(),
                     [](const auto& a, const auto& b) { return a.missed < b.missed; });
    const bool tooLate = std::any_of(told.begin(), told.end(),
                                     [](const CatchUpTold& job) { return job.limitMinutes; });
    if (!told.empty()) {
        const std::string text = CatchUpMessage(told, tickTime);
        TellObservers([&](EngineObserver& observer) { observer.catchUpsTold(text, tooLate); });
    }
}

} // namespace

const char* const kUnsplitCommandLine =
    "CommandLine has a quote that is not closed or ends in \"\\\"";

const char* const kNoCommandLine = "no CommandLine";
const char* const kNoProgram = "CommandLine names no program";

std::string StartFailureReason(const std::string& commandLine, int error) {
    const auto words = platform::SplitCommandLine(commandLine);
    if (!words)
        return kUnsplitCommandLine;
    // As --check tells them: no text at all, or text that names no program (blanks, `""`).
    if (commandLine.empty())
        return kNoCommandLine;
    if (words->empty() || words->front().empty())
        return kNoProgram;
    return words->front() + ": " + std::strerror(error);
}

void StartTickTimer() {
    retriesHeld = false;
    gTimerId = platform::SetTimer(nullptr, 0, tickPeriodMs, TickProc);
    memory.timerRunning = gTimerId > 0;
    if (!memory.timerRunning)
        return;
    platform::WatchClockChanges(PlanExtraTick);
    PlanExtraTick();
}

void SetTickPeriodMs(std::uint32_t periodMs) {
    tickPeriodMs = periodMs == 0 ? kTickPeriodMs : periodMs;
}

void StopTickTimer() {
    memory.timerRunning = false;
    cancelExtraTick();
    platform::UnwatchClockChanges();
    if (gTimerId > 0)
        platform::KillTimer(nullptr, gTimerId);
}

void PlanExtraTick() {
    cancelExtraTick();
    if (!memory.timerRunning || !gTaskFile)
        return;
    memory.ahead = minuteBeforeNextTick(platform::clock().local());
    if (!memory.ahead)
        return;
    const std::string weekday = FormatWeekday(memory.ahead->wall);
    IniFile& tasks = *gTaskFile;
    const std::int32_t count = tasks.Count();
    for (std::int32_t position = 1; position <= count && !memory.ahead->due; ++position) {
        try {
            iniSection& job = tasks.Item(position);
            memory.ahead->due = startsAt(job, jobTime(job, weekday), *memory.ahead);
        } catch (const std::exception&) {
            // A job that cannot be read is left to its tick.
        }
    }
    armExtraTick();
}

void DropRetries() {
    retriesHeld = true;
    for (const PendingRetry& retry : TakePendingRetries()) {
        const JobResult* result = LastResultOf(retry.description);
        if (!result || !result->retryAt)
            continue;
        const int attempt = result->attempt;
        const int retries = result->retries;
        RecordJobAttempt(retry.description, attempt, retries, std::nullopt);
    }
}

void TickProc(void*, std::uint32_t, std::intptr_t, std::uint32_t) {
    const platform::LocalTime reading = platform::clock().local();
    const DateTime tickTime = reading.time;
    lastTickTime = tickTime;
    memory.clock.tick(reading);
    memory.written.clear();
    cancelExtraTick(); // unless this is it; one is planned anew at the end
    memory.ahead = memory.timerRunning ? minuteBeforeNextTick(reading) : std::nullopt;
    if (!gTaskFile)
        return;
    if (MinuteOf(tickTime) != memory.minute || gTaskFile->Name() != memory.taskFile) {
        memory.minute = MinuteOf(tickTime);
        memory.taskFile = gTaskFile->Name();
        memory.started.clear();
    }
    const std::string today = FormatWeekday(tickTime);
    const int minuteOfDay = MinuteOfDay(tickTime);
    const std::string tomorrow = minuteOfDay >= kMinutesPerDay - kRearmMinutes
                                     ? FormatWeekday(AddSeconds(tickTime, kSecondsPerDay))
                                     : std::string();
    IniFile& tasks = *gTaskFile;
    // The jobs this tick starts are entered in the history with one write.
    const RunHistoryBatch historyBatch;
    try {
        writeUnwrittenFlags(tasks);
    } catch (const std::exception&) {
        // Unattended: a flag that cannot be written now stays as memory holds it.
    }
    const std::int32_t count = tasks.Count();
    for (std::int32_t position = 1; position <= count; ++position) {
        const std::uint64_t writes = memory.flagWrites;
        try {
            checkJob(tasks.Item(position), position, tickTime, today, tomorrow);
        } catch (const std::exception&) {
            // The tick is unattended: a job that fails is skipped and the others go on.
        }
        if (memory.flagWrites != writes)
            memory.written.push_back(position);
    }
    try {
        makeUpMissedStarts(tasks, tickTime);
    } catch (const std::exception&) {
        // As for any job: a catch-up that fails is skipped.
    }
    memory.previousTick = tickTime;
    ControlRuns();
    std::sort(memory.written.begin(), memory.written.end());
    memory.written.erase(std::unique(memory.written.begin(), memory.written.end()),
                         memory.written.end());
    armExtraTick();
    TellObservers([&](EngineObserver& observer) { observer.tickEnded(tickTime, memory.written); });
}

void ForgetTickHistory() {
    memory.previousTick.reset();
    memory.unwrittenFlags.clear();
    memory.catchUps.clear();
    catchUpRecord().clear();
}

const platform::DateTime& LastTickTime() {
    return lastTickTime;
}

const std::map<std::string, std::string>& KeptOutputRefusals() {
    return outputRefusals;
}

std::optional<DateTime> QueuedCatchUpOf(const std::string& description) {
    if (memory.catchUps.empty())
        return std::nullopt; // as a rule: the rows ask it of every job at a fill
    const std::string key = platform::foldedAscii(description);
    for (const TickMemory::PendingCatchUp& pending : memory.catchUps)
        if (platform::foldedAscii(pending.description) == key)
            return pending.missed;
    return std::nullopt;
}

bool RunJobNow(const std::string& description) {
    if (!gTaskFile)
        return false;
    try {
        iniSection& job = gTaskFile->Item(description);
        const DateTime now = platform::clock().now();
        if (!startJob(job, now, {kByRunNow, std::nullopt, 1}))
            return false;
        logStart(job, now);
        return true;
    } catch (const std::exception&) {
        return false; // no such job
    }
}
