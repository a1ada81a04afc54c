// SPDX-License-Identifier: MIT
// The soak run of missed starts: the real engine, the real Qt timer, the real clock and real
// process starts, played by a time faker (faketime, sped up) while CatchUpSoak.sh stops the
// program (SIGSTOP) for hours of the faked clock and lets it go on (SIGCONT), as a laptop
// sleeps. Usage: faketime -f '@2027-01-12 07:05:00 x500' ticklane_catchup_soak SECONDS READY
// (READY is written once the first tick came, for the script to begin its stops).
// Two dozen jobs half an hour apart, most with a CatchUp limit, each append a line to a
// record when started. After the run a model replays what the ticks saw, from the tick
// times alone: the regular per-minute step at each tick, and, over the wall minutes that no
// tick saw (and the week before the first one), each job's latest time missed, made up when
// within its limit, one job a tick in the order of the missed times. Every start must be
// the model's, in the run log under its tick, in the record, and every flag the model's.
// Exits 0 when all holds, 1 with the differences otherwise.
#include "engine/CatchUp.h"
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
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 24;
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kRearm = 4;
// The limits the jobs take in turn, in minutes; -1 for a job without the key.
constexpr int kLimits[] = {-1, 30, 60, 120, 180, 0, 240, 45};

struct Job {
    std::string name;
    int minuteOfDay; // the same time every day
    int limit;       // minutes, -1 for none
    bool initiallyRun;
};

std::vector<Job> makeJobs() {
    std::vector<Job> jobs;
    for (int k = 0; k < kJobs; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "Job%02d", k + 1);
        // From 6:10 AM, one every 31 minutes, so they fall at all offsets of the stops.
        jobs.push_back({name, 6 * 60 + 10 + 31 * k,
                        kLimits[k % static_cast<int>(std::size(kLimits))], k % 3 == 0});
    }
    return jobs;
}

std::string timeText(int minuteOfDay) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

std::string taskFile(const std::vector<Job>& jobs, const std::string& record) {
    std::string out = "; Catch-up soak run: every job records its own start.\n";
    for (const Job& job : jobs) {
        out += "\n[" + job.name + "]\n";
        out += "CommandLine=sh -c \"echo " + job.name + " >> " + record + "\"\n";
        out += "WindowMode=0\n";
        for (const char* day :
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            out += std::string(day) + "=" + timeText(job.minuteOfDay) + "\n";
        if (job.limit >= 0)
            out += "CatchUp=" + std::to_string(job.limit / 60) + ":" +
                   (job.limit % 60 < 10 ? "0" : "") + std::to_string(job.limit % 60) + "\n";
        out += std::string("HasRunToday=") + (job.initiallyRun ? "True" : "False") + "\n";
    }
    return out;
}

// A wall minute as a number: minutes since 1970-01-01 00:00 as the wall clock reads them.
using WallMinute = std::int64_t;

WallMinute wallMinuteOf(const DateTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    return static_cast<WallMinute>(timegm(&fields)) / 60;
}

DateTime dateTimeOf(WallMinute wall) {
    const std::time_t seconds = wall * 60;
    std::tm fields;
    gmtime_r(&seconds, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
            fields.tm_hour,        fields.tm_min,     0};
}

int minuteOfDayOf(WallMinute wall) {
    return static_cast<int>(((wall % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay);
}

std::string minuteText(WallMinute wall) {
    const DateTime t = dateTimeOf(wall);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    return text;
}

struct Expectation {
    std::map<std::string, int> starts; // "Job07 2027-01-12 09:02" -> count
    std::map<std::string, bool> flags;
    int catchUps = 0;
};

// Replays the ticks: the regular step by the tick's own rule, then the missed times.
Expectation expect(const std::vector<Job>& jobs, const std::vector<DateTime>& ticks) {
    Expectation out;
    struct State {
        bool run;
        std::optional<WallMinute> lastStart;
        std::optional<WallMinute> pending; // a missed time waiting for its tick
    };
    std::vector<State> states;
    for (const Job& job : jobs)
        states.push_back({job.initiallyRun, std::nullopt, std::nullopt});
    std::optional<WallMinute> previous;
    for (const DateTime& tick : ticks) {
        const WallMinute now = wallMinuteOf(tick);
        std::vector<bool> startedNow(jobs.size(), false);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            const DateTime jobTime{0, 0, 0, jobs[j].minuteOfDay / 60, jobs[j].minuteOfDay % 60, 0};
            const DueStep step =
                DueStepOf(jobTime, jobTime, tick, states[j].run ? RunFlag::Set : RunFlag::False);
            if (step.action == DueStep::Action::Rearm)
                states[j].run = false;
            if (step.action == DueStep::Action::Start) {
                states[j].run = true;
                states[j].lastStart = now;
                startedNow[j] = true;
                ++out.starts[jobs[j].name + " " + minuteText(now)];
            }
        }
        // The wall minutes no tick saw: those after the previous tick's, or the week and a
        // day before the first.
        const WallMinute from = previous ? *previous + 1 : now - 8 * kMinutesPerDay;
        // A job set True with no start on record is held, by the tick's own rule.
        auto held = [&](const State& state) {
            const auto recorded = state.lastStart ? std::optional<DateTime>(tick) : std::nullopt;
            return CatchUpHoldOf(state.run ? RunFlag::Set : RunFlag::False, recorded, true) !=
                   CatchUpHold::None;
        };
        // The job's own time in now's minute or the four after it stands for a missed one.
        auto near = [&](const Job& job) {
            for (int ahead = 0; ahead <= kRearm; ++ahead)
                if (minuteOfDayOf(now + ahead) == job.minuteOfDay)
                    return true;
            return false;
        };
        if (now - from >= 1) {
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                if (jobs[j].limit < 0 || startedNow[j])
                    continue;
                std::optional<WallMinute> missed;
                for (WallMinute m = from; m < now; ++m)
                    if (minuteOfDayOf(m) == jobs[j].minuteOfDay)
                        missed = m;
                if (!missed || near(jobs[j]))
                    continue;
                if (states[j].lastStart && *states[j].lastStart >= *missed)
                    continue;
                states[j].pending.reset();
                if (now - *missed <= jobs[j].limit && held(states[j]))
                    continue;
                if (now - *missed <= jobs[j].limit)
                    states[j].pending = *missed;
            }
        }
        // One a tick, the earliest missed time first, file order among equals; one that no
        // longer calls for a start is dropped on the way.
        while (true) {
            std::optional<std::size_t> first;
            for (std::size_t j = 0; j < jobs.size(); ++j)
                if (states[j].pending && (!first || *states[j].pending < *states[*first].pending))
                    first = j;
            if (!first)
                break;
            State& state = states[*first];
            const WallMinute missed = *state.pending;
            state.pending.reset();
            if (startedNow[*first] || near(jobs[*first]) ||
                (state.lastStart && *state.lastStart >= missed) ||
                now - missed > jobs[*first].limit || held(state))
                continue;
            state.run = true;
            state.lastStart = now;
            ++out.catchUps;
            ++out.starts[jobs[*first].name + " " + minuteText(now)];
            break;
        }
        previous = now;
    }
    for (std::size_t j = 0; j < jobs.size(); ++j)
        out.flags[jobs[j].name] = states[j].run;
    return out;
}

// Runs the real timer, keeping the time each tick read.
class RecordingTimers final : public platform::TimerService {
public:
    explicit RecordingTimers(std::string ready) : ready_(std::move(ready)) {}
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override {
        return timers_.start(periodMs, [this, tick = std::move(tick)](std::int32_t id) {
            tick(id);
            ticks.push_back(LastTickTime());
            if (ticks.size() == 1)
                std::ofstream(ready_) << "ticking\n";
        });
    }
    bool kill(std::int32_t id) override { return timers_.kill(id); }

    std::vector<DateTime> ticks;

private:
    std::string ready_;
    platform::QtTimerService timers_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 || std::atol(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: faketime -f '@START xSPEED' %s SECONDS READY\n", argv[0]);
        return 2;
    }
    const std::time_t end = std::time(nullptr) + std::atol(argv[1]);
    const std::vector<Job> jobs = makeJobs();

    QCoreApplication app(argc, argv);
    SoakRun soak;
    soak.prepare(taskFile(jobs, soak.record()));
    RecordingTimers timers(argv[2]);
    if (!soak.run(app, timers, end))
        return 1;

    const Expectation expected = expect(jobs, timers.ticks);
    std::vector<std::string> failures;
    const std::map<std::string, int> logged = loggedStarts(soak.logs());
    for (const auto& [what, count] : expected.starts)
        if (!logged.count(what) || logged.at(what) != count)
            failures.push_back(what + ": started " +
                               std::to_string(logged.count(what) ? logged.at(what) : 0) +
                               " times by the log, expected " + std::to_string(count));
    for (const auto& [what, count] : logged)
        if (!expected.starts.count(what))
            failures.push_back(what + ": started " + std::to_string(count) +
                               " times by the log, expected none");

    // Each start a process really ran: the record counts them by job.
    std::map<std::string, int> recorded = countLines(soak.record());
    std::map<std::string, int> wanted;
    for (const auto& [what, count] : expected.starts)
        wanted[what.substr(0, what.find(' '))] += count;
    for (const Job& job : jobs)
        if (recorded[job.name] != wanted[job.name])
            failures.push_back(job.name + ": " + std::to_string(recorded[job.name]) +
                               " runs recorded, expected " + std::to_string(wanted[job.name]));

    soak.checkFlags(expected.flags, failures);

    // The run proves little unless the stops left gaps that made some up.
    std::int64_t widestGap = 0;
    for (std::size_t i = 1; i < timers.ticks.size(); ++i)
        widestGap = std::max(widestGap, SecondsBetween(timers.ticks[i - 1], timers.ticks[i]));
    if (expected.catchUps == 0)
        failures.push_back("no start was made up: the stops left no gap to make up");

    int starts = 0;
    for (const auto& [what, count] : expected.starts)
        starts += count;
    std::printf("catch-up soak: %zu ticks, widest gap %lld s, %d starts expected of which %d "
                "made up\n",
                timers.ticks.size(), static_cast<long long>(widestGap), starts, expected.catchUps);
    for (const std::string& failure : failures)
        std::printf("FAILED %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}
