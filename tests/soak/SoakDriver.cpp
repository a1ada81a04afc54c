// SPDX-License-Identifier: MIT
// The soak run: the real engine, the real Qt timer, the real clock and real process
// starts, over a span of days that a time faker (faketime, sped up) plays in minutes.
// Usage: faketime -f '@2027-03-13 21:40:00 x500' ticklane_soak SECONDS
// Fifty jobs at assorted times, midnight, 11:57 PM and the hours of a daylight-saving
// change among them, each append a line to a record when started. Beside the run, a model
// plays the tick's rule minute by minute with each job's flag: the per-minute step in wall
// minutes; where the clocks go forward, the skipped minutes played at the first tick after
// the change, so a job timed in them starts once, then; where they go back, no step taken
// again for a minute the first pass already had. At the end every start must be the
// model's, each flag the model's, on disk as in memory, and every start in the run log
// under its tick's minute. Exits 0 when all holds, 1 with the differences otherwise.
#include "engine/DateTimeText.h"
#include "engine/DueRule.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/ProgramFolder.h"
#include "platform/QtServices.h"
#include "tests/soak/SoakSupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 50;
constexpr int kMinutesPerDay = 24 * 60;
// No job may fall this close to the ends of the span: its re-arm and its start would
// then depend on where exactly the span begins and the record on when the run stops.
constexpr std::time_t kMarginSeconds = 5 * 60;

const char* const kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

struct Job {
    std::string name;
    int minuteOfDay[7]; // per weekday (0 = Sunday); -1 when the job does not run that day
    bool initiallyRun;  // the flag the task file starts with
};

// The times that meet midnight and the daylight-saving hours, then assorted ones.
std::vector<Job> makeJobs() {
    const int edges[] = {0,   1,   3,   60,  61,  90,   119,  120, 121,
                         150, 179, 180, 181, 720, 1436, 1437, 1439};
    std::vector<Job> jobs;
    unsigned seed = 20270314;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int k = 0; k < kJobs; ++k) {
        Job job;
        char name[16];
        std::snprintf(name, sizeof name, "Job%02d", k + 1);
        job.name = name;
        const bool edge = k < static_cast<int>(std::size(edges));
        job.initiallyRun = edge || k % 2 == 1; // as if the edge jobs ran the day before
        int minute = edge ? edges[k] : static_cast<int>(next() % kMinutesPerDay);
        for (int day = 0; day < 7; ++day) {
            // Edge jobs run every day; the others on about two days in three, some at a
            // time of their own on one day.
            const bool runs = edge || next() % 3 != 0;
            const bool moved = !edge && next() % 5 == 0;
            job.minuteOfDay[day] =
                runs ? (moved ? static_cast<int>(next() % kMinutesPerDay) : minute) : -1;
        }
        jobs.push_back(job);
    }
    return jobs;
}

// The time in one of the forms users write: "5:00:00 PM", "5:00 PM" or "17:00".
std::string timeText(int minuteOfDay, int form) {
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    char text[32];
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const char* half = hour < 12 ? "AM" : "PM";
    if (form == 0)
        std::snprintf(text, sizeof text, "%d:%02d:00 %s", hour12, minute, half);
    else if (form == 1)
        std::snprintf(text, sizeof text, "%d:%02d %s", hour12, minute, half);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

std::string taskFile(const std::vector<Job>& jobs, const std::string& record) {
    std::string out = "; Soak run: every job records its own start.\n";
    int form = 0;
    for (const Job& job : jobs) {
        out += "\n[" + job.name + "]\n";
        out += "CommandLine=sh -c \"echo " + job.name + " $(date '+%F %H:%M %Z') >> " + record +
               "\"\n";
        out += "WindowMode=0\n";
        for (int day : {1, 2, 3, 4, 5, 6, 0}) {
            out += std::string(kWeekdays[day]) + "=";
            if (job.minuteOfDay[day] >= 0)
                out += timeText(job.minuteOfDay[day], form++ % 3);
            out += "\n";
        }
        out += std::string("HasRunToday=") + (job.initiallyRun ? "True" : "False") + "\n";
    }
    return out;
}

// A minute of the wall clock as a number: minutes since 1970-01-01 00:00 read on the wall,
// the real minute plus the zone's offset. Its calendar fields are gmtime's of its seconds.
using WallMinute = std::int64_t;

// One real minute as the wall clock shows it.
struct Reading {
    WallMinute wall;
    long utcOffset;
    std::string text; // as the records spell it: "2027-11-07 01:30 EST"
};

Reading readingOf(std::time_t realMinute) {
    std::tm local;
    localtime_r(&realMinute, &local);
    char text[64];
    std::strftime(text, sizeof text, "%F %H:%M %Z", &local);
    return {(realMinute + local.tm_gmtoff) / 60, local.tm_gmtoff, text};
}

std::optional<DateTime> timeOn(const Job& job, int weekday) {
    const int minute = job.minuteOfDay[weekday];
    if (minute < 0)
        return std::nullopt;
    return DateTime{0, 0, 0, minute / 60, minute % 60, 0};
}

// The plain per-minute step for a job in one wall minute, its flag reading `run`.
DueStep stepIn(const Job& job, WallMinute wall, bool run) {
    const std::time_t seconds = wall * 60;
    std::tm fields;
    gmtime_r(&seconds, &fields);
    const DateTime now{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                       fields.tm_hour,        fields.tm_min,     0};
    return DueStepOf(timeOn(job, fields.tm_wday), timeOn(job, (fields.tm_wday + 1) % 7), now,
                     run ? RunFlag::Set : RunFlag::False);
}

// What the run must show: the starts, by job and the wall minute of their tick, and each
// job's flag at the end.
struct Expectation {
    std::map<std::string, int> starts; // "Job07 2027-11-07 01:59 EDT" -> count
    std::map<std::string, bool> flags;
    std::string error; // a start too close to an end of the span to be sure of
};

// Plays the rule over the real minutes of the span, each at its first tick. Ticks less
// than a minute apart (the run checks that) give every minute one and see each change of
// the clocks from the minute just before it.
Expectation expect(const std::vector<Job>& jobs, std::time_t start, std::time_t end) {
    Expectation out;
    for (const Job& job : jobs)
        out.flags[job.name] = job.initiallyRun;
    std::optional<Reading> last;
    // After the clocks go back: the last wall minute of the first pass. A step due at or
    // before it was the first pass's to take. The lowest minute while none is held back.
    constexpr WallMinute kNothingRepeated = std::numeric_limits<WallMinute>::min();
    WallMinute repeatedThrough = kNothingRepeated;
    for (std::time_t m = (start + 59) / 60 * 60; m + 60 <= end; m += 60) {
        const Reading now = readingOf(m);
        if (now.wall > repeatedThrough)
            repeatedThrough = kNothingRepeated;
        // The wall minutes this minute's first tick plays: the skipped ones first, after
        // the clocks went forward, then its own.
        std::vector<WallMinute> played;
        if (last && now.utcOffset > last->utcOffset)
            for (WallMinute w = last->wall + 1; w < now.wall; ++w)
                played.push_back(w);
        else if (last && now.utcOffset < last->utcOffset)
            repeatedThrough = last->wall;
        played.push_back(now.wall);
        for (const Job& job : jobs) {
            bool& run = out.flags[job.name];
            for (const WallMinute wall : played) {
                const DueStep step = stepIn(job, wall, run);
                if (step.action == DueStep::Action::None)
                    continue;
                const WallMinute due = wall + step.minutesAhead;
                if (due <= repeatedThrough)
                    continue;
                if (step.action == DueStep::Action::Rearm) {
                    run = false;
                    continue;
                }
                if (m < start + kMarginSeconds || m + 60 > end - kMarginSeconds)
                    out.error =
                        job.name + " at " + now.text + " is too close to an end of the span";
                ++out.starts[job.name + " " + now.text];
                run = true;
            }
        }
        last = now;
    }
    return out;
}

// Runs the real timer, recording when each tick came.
class RecordingTimers final : public platform::TimerService {
public:
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override {
        return timers_.start(periodMs, [this, tick = std::move(tick)](std::int32_t id) {
            ticks.push_back(std::time(nullptr));
            tick(id);
        });
    }
    bool kill(std::int32_t id) override { return timers_.kill(id); }

    std::vector<std::time_t> ticks;

private:
    platform::QtTimerService timers_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || std::atol(argv[1]) <= 2 * kMarginSeconds) {
        std::fprintf(stderr, "usage: faketime -f '@START xSPEED' %s SECONDS\n", argv[0]);
        return 2;
    }
    const std::time_t start = std::time(nullptr);
    const std::time_t end = start + std::atol(argv[1]);
    const std::vector<Job> jobs = makeJobs();

    const Expectation expected = expect(jobs, start, end);
    if (!expected.error.empty()) {
        std::fprintf(stderr, "%s\n", expected.error.c_str());
        return 2;
    }

    QCoreApplication app(argc, argv);
    SoakRun soak;
    soak.prepare(taskFile(jobs, soak.record()));
    RecordingTimers timers;
    if (!soak.run(app, timers, end))
        return 1;

    std::vector<std::string> failures;
    // The run is only as good as its ticks: each minute of the clock needs one.
    std::time_t widestGap = timers.ticks.empty() ? end - start : timers.ticks.front() - start;
    for (std::size_t i = 1; i < timers.ticks.size(); ++i)
        widestGap = std::max(widestGap, timers.ticks[i] - timers.ticks[i - 1]);
    if (widestGap >= 60)
        failures.push_back("the ticks left a gap of " + std::to_string(widestGap) +
                           " s: this machine is too slow for the speed-up");

    std::map<std::string, int> started = countLines(soak.record());
    for (const auto& [what, count] : expected.starts)
        if (started[what] != count)
            failures.push_back(what + ": started " + std::to_string(started[what]) +
                               " times, expected " + std::to_string(count));
    int starts = 0;
    for (const auto& [what, count] : started) {
        starts += count;
        if (count > 0 && !expected.starts.count(what))
            failures.push_back(what + ": started " + std::to_string(count) +
                               " times, expected none");
    }

    soak.checkFlags(expected.flags, failures);

    // Each start once in the log, under its tick's minute (the log leaves the zone out).
    std::map<std::string, int> recorded;
    for (const auto& [what, count] : started)
        if (count > 0)
            recorded[what.substr(0, what.rfind(' '))] += count;
    const std::map<std::string, int> logged = loggedStarts(soak.logs());
    for (const auto& [what, count] : recorded)
        if (!logged.count(what) || logged.at(what) != count)
            failures.push_back(what + ": " +
                               std::to_string(logged.count(what) ? logged.at(what) : 0) +
                               " log entries for " + std::to_string(count) + " starts");
    for (const auto& [what, count] : logged)
        if (!recorded.count(what))
            failures.push_back(what + ": " + std::to_string(count) + " log entries for no start");

    std::printf(
        "soak: %ld s of clock, %zu ticks (widest gap %ld s), %d starts expected, %d "
        "recorded\n",
        static_cast<long>(end - start), timers.ticks.size(), static_cast<long>(widestGap),
        [&] {
            int n = 0;
            for (const auto& e : expected.starts)
                n += e.second;
            return n;
        }(),
        starts);
    for (const std::string& failure : failures)
        std::printf("FAILED %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}
