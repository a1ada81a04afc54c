// SPDX-License-Identifier: MIT
// The tick across the days the clocks change, in real zones: a fake clock reads the zone's
// rules for each instant it is set to, as the system clock would.
#include "EngineFixture.h"

#include "engine/modTime.h"
#include "tests/support/ScopedZone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Shorter than half a minute, so at least two ticks fall in every local minute and a job's minute
// cannot be stepped over while ticks keep coming. A start expected once also has to survive the
// second or third tick of its own minute.
constexpr int kTickSeconds = 25;

// One row gives a zone, a change day, a job time, the flag the job is loaded with and the starts
// expected. A time inside the skipped hour is expected at the first minute after it: 2:30 AM on 8
// March gives "03:00 UTC-4". A time in the repeated hour is expected in the first pass alone: 1:30
// AM on 1 November gives "01:30 UTC-4" and no "01:30 UTC-5".
struct ChangeCase {
    // Also becomes the last part of the test's name, where GoogleTest takes only letters, digits
    // and underscores and wants no duplicates within the suite.
    const char* name;
    const char* zone;
    int year, month, day;            // the change day
    const char* time;                // the job's time, every weekday
    // "True" rows still expect a start, so the flag left from the day before has to be cleared by
    // the ticks ahead of the job's time. The row without the entry expects no start for the
    // skipped 2:30 AM.
    const char* flag;                // nullptr: no HasRunToday entry
    std::vector<const char*> starts; // each start's local minute and offset
};
// GoogleTest finds this by argument type and shows the row's name in failure messages instead of a
// dump of the struct's bytes.
void PrintTo(const ChangeCase& row, std::ostream* os) {
    *os << row.name;
}

// "03:00 UTC-4": a local minute with the offset it stood at.
std::string stamp(const platform::LocalTime& when) {
    char text[32];
    // The offset is held in seconds, so -14400 prints as "UTC-4", and %+d puts the plus sign on
    // Berlin's "UTC+1". The division drops part hours, which is enough for the two zones used
    // here. The offset is what tells the two passes of a repeated hour apart.
    std::snprintf(text, sizeof text, "%02d:%02d UTC%+d", when.time.hour, when.time.minute,
                  when.utcOffset / 3600);
    return text;
}

// Joins a real zone to the faked clock and launcher. A test first picks the zone, then loads a
// job, then ticks through a span of instants and compares the stamps gathered in starts.
class ClockChangeTest : public EngineFixture {
protected:
    void useZone(const char* zone) const { zone_.use(zone); }
    // The instant of a local time that the day's change leaves unambiguous.
    static std::time_t instantOf(int year, int month, int day, int hour, int minute, int second) {
        // mktime reads the process's current zone, so useZone has to come first. tm counts years
        // from 1900 and months from 0: 8 March 2026 goes in as 126, 2, 8.
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // A negative value makes mktime work out from the zone's rules whether daylight saving
        // holds. A fixed 0 or 1 would move the result by an hour on one side of the change.
        local.tm_isdst = -1;
        return std::mktime(&local);
    }
    // Runs one tick at a real instant. Minute and offset come from the same reading, so the engine
    // sees the pair a system clock would show at that instant, such as 3:00 with UTC-4 one second
    // after 1:59:59 with UTC-5.
    void tickAt(std::time_t instant) {
        const platform::LocalTime reading = platform::LocalTimeOf(instant);
        clock.set(reading.time);
        clock.setOffset(reading.utcOffset);
        // The launcher's list keeps growing over the whole test, so only the entries added by this
        // tick are stamped. Two starts in one tick would give two equal stamps and fail the
        // comparison.
        const std::size_t before = launcher.started.size();
        TickProc(nullptr, 0, gTimerId, 0);
        for (std::size_t i = before; i < launcher.started.size(); ++i)
            starts.push_back(stamp(reading));
    }
    // Ticks every 25 seconds from one instant until another.
    void tickThrough(std::time_t from, std::time_t until) {
        // Steps in real seconds, not in local time, so the local reading jumps by itself at the
        // change. The end is exclusive: a span of 600 seconds ticks 24 times, the last time at
        // 575.
        for (std::time_t t = from; t < until; t += kTickSeconds)
            tickAt(t);
    }
    // Writes the same time under all seven weekdays, so the weekday of the chosen date has no
    // bearing on the result. A null flag leaves the HasRunToday line out altogether, which is a
    // different case from "False".
    void loadJob(const char* time, const char* flag) {
        std::string text = "[Job]\nCommandLine=/usr/bin/job\n";
        for (const char* day :
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            text += std::string(day) + "=" + time + "\n";
        if (flag)
            text += std::string("HasRunToday=") + flag + "\n";
        writeTaskFile(text);
        ASSERT_TRUE(LoadTaskFile());
    }

    ScopedZone zone_;
    FakeClock clock;
    RecordingProcessLauncher launcher;
    std::vector<std::string> starts;
};

// WithParamInterface adds the row to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class ClockChangeTable : public ClockChangeTest, public testing::WithParamInterface<ChangeCase> {};

// Runs the row three times, from midnight through five real hours. That reaches 6:00 on the spring
// day and 4:00 on the autumn day, past every time in the table.
TEST_P(ClockChangeTable, StartsAsCronWould) {
    const ChangeCase& row = GetParam();
    // Must precede instantOf below, which turns local midnight into an instant by the zone in
    // force.
    useZone(row.zone);
    // Ticks at every phase against the change: one lands on its very second.
    for (const int phase : {0, 10, 24}) {
        // New York's change comes 7200 seconds after midnight. Phase 0 ticks on that second (288 *
        // 25), phase 10 goes from 7185 to 7210, and phase 24 from 7199 to 7224, so the last
        // reading before the skip is 1:59:59.
        SCOPED_TRACE("first tick " + std::to_string(phase) + " s after midnight");
        starts.clear();
        // Loaded anew for each phase, because the run before has left HasRunToday at "True" in the
        // loaded file and a "False" row would otherwise begin in the wrong state.
        loadJob(row.time, row.flag);
        const std::time_t midnight = instantOf(row.year, row.month, row.day, 0, 0, 0);
        tickThrough(midnight + phase, midnight + 5 * 3600);
        EXPECT_THAT(starts, ElementsAreArray(row.starts));
        if (!row.starts.empty()) { // and not re-armed after: the start stays the only one
            EXPECT_EQ(gTaskFile->Item("Job").Item("HasRunToday").Value, "True");
        }
    }
}

// New York's clocks go forward from 2:00 to 3:00 on 8 March 2026 and back from 2:00 to
// 1:00 on 1 November; Berlin's from 2:00 to 3:00 on 29 March and from 3:00 to 2:00 on
// 25 October.
INSTANTIATE_TEST_SUITE_P(
    , ClockChangeTable,
    testing::Values(
        ChangeCase{"NewYorkSkippedHour",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "2:30 AM",
                   "True",
                   {"03:00 UTC-4"}},
        ChangeCase{"NewYorkSkippedHourFlagFalse",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "2:30 AM",
                   "False",
                   {"03:00 UTC-4"}},
        ChangeCase{"NewYorkFirstSkippedMinute",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "2:00 AM",
                   "True",
                   {"03:00 UTC-4"}},
        ChangeCase{"NewYorkLastSkippedMinute",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "2:59 AM",
                   "True",
                   {"03:00 UTC-4"}},
        ChangeCase{"NewYorkReArmWindowSkipped",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "3:00 AM",
                   "True",
                   {"03:00 UTC-4"}},
        ChangeCase{"NewYorkReArmWindowPartlySkipped",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "3:01 AM",
                   "True",
                   {"03:01 UTC-4"}},
        ChangeCase{"NewYorkBeforeTheSkip",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "1:59 AM",
                   "True",
                   {"01:59 UTC-5"}},
        ChangeCase{"NewYorkSkippedHourWithoutFlag",
                   "America/New_York",
                   2026,
                   3,
                   8,
                   "2:30 AM",
                   nullptr,
                   {}},
        ChangeCase{"NewYorkRepeatedHour",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "1:30 AM",
                   "True",
                   {"01:30 UTC-4"}},
        ChangeCase{"NewYorkRepeatedHourFlagFalse",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "1:30 AM",
                   "False",
                   {"01:30 UTC-4"}},
        ChangeCase{"NewYorkFirstRepeatedMinute",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "1:00 AM",
                   "True",
                   {"01:00 UTC-4"}},
        ChangeCase{"NewYorkLastRepeatedMinute",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "1:59 AM",
                   "True",
                   {"01:59 UTC-4"}},
        ChangeCase{"NewYorkAfterTheRepeat",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "2:00 AM",
                   "True",
                   {"02:00 UTC-5"}},
        ChangeCase{"NewYorkReArmWindowInTheRepeat",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "2:01 AM",
                   "True",
                   {"02:01 UTC-5"}},
        ChangeCase{"NewYorkBeforeTheRepeat",
                   "America/New_York",
                   2026,
                   11,
                   1,
                   "12:59 AM",
                   "True",
                   {"00:59 UTC-4"}},
        ChangeCase{
            "BerlinSkippedHour", "Europe/Berlin", 2026, 3, 29, "2:30 AM", "True", {"03:00 UTC+2"}},
        ChangeCase{"BerlinReArmWindowPartlySkipped",
                   "Europe/Berlin",
                   2026,
                   3,
                   29,
                   "3:02 AM",
                   "True",
                   {"03:02 UTC+2"}},
        ChangeCase{"BerlinOrdinaryHourBeforeTheSkip",
                   "Europe/Berlin",
                   2026,
                   3,
                   29,
                   "1:30 AM",
                   "True",
                   {"01:30 UTC+1"}},
        ChangeCase{"BerlinRepeatedHour",
                   "Europe/Berlin",
                   2026,
                   10,
                   25,
                   "2:30 AM",
                   "True",
                   {"02:30 UTC+2"}},
        ChangeCase{"BerlinLastRepeatedMinuteFlagFalse",
                   "Europe/Berlin",
                   2026,
                   10,
                   25,
                   "2:59 AM",
                   "False",
                   {"02:59 UTC+2"}},
        ChangeCase{"BerlinNewYorksRepeatedHourIsOrdinary",
                   "Europe/Berlin",
                   2026,
                   10,
                   25,
                   "1:30 AM",
                   "True",
                   {"01:30 UTC+2"}},
        ChangeCase{"BerlinAfterTheRepeat",
                   "Europe/Berlin",
                   2026,
                   10,
                   25,
                   "3:00 AM",
                   "True",
                   {"03:00 UTC+1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Ticks start at 1:50:10, so the 24th step lands 600 seconds later at 3:00:10, ten seconds past
// the change. The log entry has to carry that reading, not the job's 2:30 AM. The file name puts
// the day first (08-03-2026) and the heading the month first (3/8/26).
TEST_F(ClockChangeTest, StartAtTheChangeIsLoggedWithTheTickTime) {
    useZone("America/New_York");
    const std::string logs = folder.file("logs");
    std::filesystem::create_directory(logs);
    writeSettings("[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    loadJob("2:30 AM", "True");
    tickThrough(instantOf(2026, 3, 8, 1, 50, 10), instantOf(2026, 3, 8, 3, 10, 0));
    EXPECT_THAT(starts, ElementsAreArray({"03:00 UTC-4"}));
    EXPECT_EQ(readFile(logs + "/log-08-03-2026.txt"),
              "[3/8/26 3:00:10 AM]\nJob=\"Job\" was executed successfully.\n");
}

// The last tick before the gap is at 1:58:45 and the next at 3:01:00, so none falls in minute
// 3:00, where the table's rows expect the start for a skipped time. The start is then lost rather
// than made up later.
TEST_F(ClockChangeTest, MachineAsleepAcrossTheSkipMakesNothingUp) {
    useZone("America/New_York");
    loadJob("2:30 AM", "True");
    tickThrough(instantOf(2026, 3, 8, 1, 0, 0), instantOf(2026, 3, 8, 1, 59, 0));
    tickThrough(instantOf(2026, 3, 8, 3, 1, 0), instantOf(2026, 3, 8, 4, 0, 0));
    EXPECT_THAT(starts, IsEmpty());
}

// The counterpart to the repeated-hour rows: with no tick in the first 1:30, the second one
// counts, as the UTC-5 in the stamp shows.
TEST_F(ClockChangeTest, MachineAsleepThroughTheFirstPassStartsInTheSecond) {
    useZone("America/New_York");
    loadJob("1:30 AM", "True");
    // 1:00 occurs twice on this day, so mktime cannot be asked for it directly. 0:50 occurs once,
    // and 70 real minutes after it the clock has passed 1:59 and gone back to 1:00.
    const std::time_t change = instantOf(2026, 11, 1, 0, 50, 0) + 70 * 60; // 1:00 standard
    tickThrough(instantOf(2026, 11, 1, 0, 30, 0), instantOf(2026, 11, 1, 0, 50, 0));
    // Resumes at 1:10 standard time and runs up to 2:00. The silence from 0:50 spans the whole
    // first pass of the repeated hour.
    tickThrough(change + 10 * 60, change + 3600);
    EXPECT_THAT(starts, ElementsAreArray({"01:30 UTC-5"}));
}

// The local reading leaps from 7:59:35 to 14:00:00 between two ticks, over the job's 11:00. The
// offset goes from -5 to +1 hours, a jump that must not be taken for the one-hour skip of a clock
// change.
TEST_F(ClockChangeTest, ChangeOfZoneMakesNothingUp) {
    // From New York to Berlin at 8:00 in the morning: six hours ahead, no daylight saving.
    useZone("America/New_York");
    loadJob("11:00 AM", "True");
    const std::time_t morning = instantOf(2026, 12, 21, 7, 50, 0);
    tickThrough(morning, morning + 600);
    useZone("Europe/Berlin");
    // morning is an instant, so the switch of zone leaves it valid and real time runs on without a
    // gap; only its local reading changes.
    tickThrough(morning + 600, morning + 1200);
    EXPECT_THAT(starts, IsEmpty());
}

} // namespace
