// SPDX-License-Identifier: MIT
// How late after its minute begins a job starts, with the tick timer running: the period's
// ticks and the tick planned for a due minute's start, played on a clock in the suite's zone
// (America/New_York, set here as well) to the millisecond, as the event loop would fire them.
#include "EngineFixture.h"

#include "engine/modTime.h"
#include "tests/support/ScopedZone.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

using ::testing::Each;

namespace {

// Reads the zone's rules for an instant it holds to the millisecond, as the system clock.
class MillisecondClock final : public platform::Clock {
public:
    MillisecondClock() { platform::setClock(this); }
    ~MillisecondClock() override { platform::setClock(nullptr); }
    platform::DateTime now() const override { return local().time; }
    platform::LocalTime local() const override {
        platform::LocalTime reading = platform::LocalTimeOf(static_cast<std::time_t>(ms / 1000));
        reading.millisecond = static_cast<int>(ms % 1000);
        return reading;
    }
    platform::LocalTime localIn(std::int64_t seconds) const override {
        return platform::LocalTimeOf(static_cast<std::time_t>(ms / 1000 + seconds));
    }
    std::int64_t ms = 0; // since the epoch
};

// A local time, read in the zone in force when the test runs.
struct Moment {
    int year, month, day, hour, minute, second, millisecond = 0;
};

// Its instant, in milliseconds since the epoch.
std::int64_t instantMs(const Moment& m) {
    std::tm local{};
    local.tm_year = m.year - 1900;
    local.tm_mon = m.month - 1;
    local.tm_mday = m.day;
    local.tm_hour = m.hour;
    local.tm_min = m.minute;
    local.tm_sec = m.second;
    local.tm_isdst = -1;
    return std::int64_t{std::mktime(&local)} * 1000 + m.millisecond;
}

// A wall clock jump while the timer runs: set by hand, or a machine waking up, which moves it
// likewise; the system tells of both, and the engine plans anew.
struct Jump {
    Moment at;         // before the jump
    std::int64_t byMs; // how far the clock moves
};

struct OnTimeCase {
    std::string name;
    std::string tasks;
    Moment start; // Start Timer
    Moment until;
    std::size_t starts;     // expected
    std::size_t extraTicks; // expected: one for each minute a start would miss otherwise
    std::optional<Jump> jump;
};
void PrintTo(const OnTimeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string job(const std::string& name, const std::string& day, const std::string& time,
                const std::string& flag) {
    return "[" + name + "]\nCommandLine=/usr/bin/" + name + "\nWindowMode=1\n" + day + "=" + time +
           "\nHasRunToday=" + flag + "\n";
}

// The zone the rows' instants are read in.
class NewYork {
protected:
    NewYork() { zone_.use("America/New_York"); }

private:
    ScopedZone zone_;
};

class OnTime : public NewYork,
               public EngineFixture,
               public ::testing::WithParamInterface<OnTimeCase> {
protected:
    ~OnTime() override { StopTickTimer(); }

    // Plays the timers from Start Timer on: the period's ticks on the monotonic clock, the
    // planned tick at the wait it was planned with. Records how far into its wall minute
    // each start came, in milliseconds.
    void play(const OnTimeCase& c) {
        constexpr std::int64_t kPeriodMs = 25'000;
        const std::int64_t untilMs = instantMs(c.until);
        std::optional<std::int64_t> jumpAt;
        if (c.jump)
            jumpAt = instantMs(c.jump->at);
        std::int64_t shift = 0; // wall less monotonic
        std::int64_t mono = instantMs(c.start);
        clock.ms = mono;
        StartTickTimer();
        std::int64_t nextTick = mono + kPeriodMs;
        std::optional<std::int64_t> extraAt;
        const auto planned = [&] {
            const auto wait = timers.onceDelayMs();
            extraAt = wait ? std::optional(mono + *wait) : std::nullopt;
        };
        planned();
        while (true) {
            std::int64_t next = nextTick;
            if (extraAt && *extraAt < next)
                next = *extraAt;
            if (jumpAt && *jumpAt - shift < next)
                next = *jumpAt - shift;
            if (next + shift >= untilMs)
                break;
            mono = next;
            clock.ms = mono + shift;
            const std::size_t before = launcher.started.size();
            if (jumpAt && next == *jumpAt - shift) {
                shift += c.jump->byMs;
                clock.ms = mono + shift;
                jumpAt.reset();
                PlanExtraTick();           // what the system's word of the jump runs
            } else if (next == nextTick) { // first where both come at once
                nextTick += kPeriodMs;
                timers.fireAll();
            } else {
                ++extraTicks;
                timers.fireOnce();
            }
            const platform::LocalTime reading = clock.local();
            for (std::size_t i = before; i < launcher.started.size(); ++i)
                lateness.push_back(reading.time.second * 1000 + reading.millisecond);
            planned();
        }
    }

    MillisecondClock clock;
    FakeTimerService timers;
    RecordingProcessLauncher launcher;
    std::vector<int> lateness;
    std::size_t extraTicks = 0;
};

TEST_P(OnTime, EveryStartComesAtItsMinutesStart) {
    const OnTimeCase& c = GetParam();
    writeTaskFile(c.tasks);
    ASSERT_TRUE(LoadTaskFile());
    play(c);
    EXPECT_EQ(lateness.size(), c.starts);
    EXPECT_THAT(lateness, Each(0)) << "milliseconds into the minute";
    EXPECT_EQ(extraTicks, c.extraTicks);
}

std::vector<OnTimeCase> cases() {
    std::vector<OnTimeCase> rows;
    // 21 December 2026 is a Monday. The timer started at every second of the 25-second cycle
    // before a 5:00 PM job that ran the week before, at a millisecond that moves too: the
    // job is re-armed and then started at 17:00:00.000, by a tick of the period where one
    // falls there, else by the one planned for it.
    for (int phase = 0; phase < 25; ++phase) {
        const int ms = phase * 37 % 1000;
        const Moment start{2026, 12, 21, 16, 57, 30 + phase, ms};
        // The period's tick lands on the minute's start itself in one phase only.
        const bool tickOnTheMinute = ((150 - phase) * 1000 - ms) % 25'000 == 0;
        rows.push_back({"phase" + std::to_string(phase) + "s" + std::to_string(ms) + "ms",
                        job("Backup", "Monday", "5:00:00 PM", "True"),
                        start,
                        Moment{2026, 12, 21, 17, 2, 0},
                        1,
                        tickOnTheMinute ? 0u : 1u,
                        {}});
    }
    const std::string pair = job("First", "Monday", "5:00:00 PM", "False") +
                             job("Second", "Monday", "5:00:30 PM", "False");
    rows.push_back({"twoJobsInOneMinute",
                    pair,
                    Moment{2026, 12, 21, 16, 59, 10, 250},
                    Moment{2026, 12, 21, 17, 2, 0},
                    2,
                    1,
                    {}});
    rows.push_back({"midnightFromTheDayBefore",
                    job("Night", "Tuesday", "12:00:00 AM", "True"),
                    Moment{2026, 12, 21, 23, 56, 50, 500},
                    Moment{2026, 12, 22, 0, 2, 0},
                    1,
                    1,
                    {}});
    // 14 March 2027, a Sunday: at 2:00 AM EST the clocks go to 3:00 AM EDT. The planned tick
    // at that instant starts the job of 3:00 and makes up the one of 2:30, which never came.
    rows.push_back({"springForwardMinute",
                    job("Three", "Sunday", "3:00:00 AM", "True") +
                        job("HalfPastTwo", "Sunday", "2:30:00 AM", "False"),
                    Moment{2027, 3, 14, 1, 56, 3, 700},
                    Moment{2027, 3, 14, 3, 3, 0},
                    2,
                    1,
                    {}});
    // A job of 5:01 PM after one of 5:00 PM: a tick planned for each minute.
    rows.push_back({"twoMinutesInARow",
                    job("Five", "Monday", "5:00:00 PM", "False") +
                        job("FiveOne", "Monday", "5:01:00 PM", "False"),
                    Moment{2026, 12, 21, 16, 59, 50, 0},
                    Moment{2026, 12, 21, 17, 3, 0},
                    2,
                    2,
                    {}});
    // Clocks set while a tick is planned: forward by 10 s at 16:59:40 (the tick planned at
    // 16:59:39 for 21 s later would come at 17:00:10) and back by 40 s; the machine asleep from
    // 16:50:00 to 16:59:45, when the period's next tick would come after the minute began.
    const std::string backup = job("Backup", "Monday", "5:00:00 PM", "False");
    rows.push_back({"clockSetForward", backup, Moment{2026, 12, 21, 16, 59, 14, 0},
                    Moment{2026, 12, 21, 17, 2, 0}, 1, 1,
                    Jump{Moment{2026, 12, 21, 16, 59, 40, 0}, 10'000}});
    rows.push_back({"clockSetBack", backup, Moment{2026, 12, 21, 16, 59, 14, 0},
                    Moment{2026, 12, 21, 17, 2, 0}, 1, 1,
                    Jump{Moment{2026, 12, 21, 16, 59, 40, 0}, -40'000}});
    rows.push_back({"resumeJustBeforeItsMinute", backup, Moment{2026, 12, 21, 16, 49, 52, 0},
                    Moment{2026, 12, 21, 17, 2, 0}, 1, 1,
                    Jump{Moment{2026, 12, 21, 16, 50, 0, 0}, 585'000}});
    // Nothing due: an hour of the period's ticks and none more. A job whose flag is still set
    // after its re-arm window went unticked is not due either.
    rows.push_back({"nothingDueForAnHour",
                    job("Later", "Monday", "7:00:00 PM", "False"),
                    Moment{2026, 12, 21, 17, 0, 3, 0},
                    Moment{2026, 12, 21, 18, 0, 3, 0},
                    0,
                    0,
                    {}});
    rows.push_back({"flagStillSetIsNotDue",
                    job("Backup", "Monday", "5:00:00 PM", "True"),
                    Moment{2026, 12, 21, 16, 59, 50, 0},
                    Moment{2026, 12, 21, 17, 2, 0},
                    0,
                    0,
                    {}});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Tick, OnTime, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

class OnTimeTimer : public NewYork, public EngineFixture {
protected:
    MillisecondClock clock;
    FakeTimerService timers;
};

TEST_F(OnTimeTimer, StoppingTheTimerCancelsThePlannedTick) {
    clock.ms = instantMs({2026, 12, 21, 16, 59, 50});
    writeTaskFile(job("Backup", "Monday", "5:00:00 PM", "False"));
    ASSERT_TRUE(LoadTaskFile());
    StartTickTimer();
    EXPECT_EQ(timers.onceDelayMs(), 10'000u);
    StopTickTimer();
    EXPECT_EQ(timers.onceCount(), 0u);
    // A tick while the timer is stopped (one queued before the stop) plans none.
    TickProc(nullptr, 0, 0, 0);
    EXPECT_EQ(timers.onceCount(), 0u);
}

TEST_F(OnTimeTimer, AReloadPlansForTheJobsAsTheyNowAre) {
    clock.ms = instantMs({2026, 12, 21, 16, 59, 45});
    writeTaskFile(job("Later", "Monday", "7:00:00 PM", "False"));
    ASSERT_TRUE(LoadTaskFile());
    StartTickTimer();
    EXPECT_EQ(timers.onceCount(), 0u);
    // An outside edit adds a job of 5:00 PM, read again 5 s later.
    clock.ms += 5'000;
    writeTaskFile(job("Later", "Monday", "7:00:00 PM", "False") +
                  job("Backup", "Monday", "5:00:00 PM", "False"));
    EXPECT_TRUE(LoadTaskFileQuietly().reason.empty());
    EXPECT_EQ(timers.onceDelayMs(), 10'000u);
    StopTickTimer();
}

} // namespace
