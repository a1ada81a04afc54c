// SPDX-License-Identifier: MIT
#include "engine/CatchUp.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Action = CatchUpStep::Action;

// 21 December 2026 is a Monday.
constexpr DateTime at(int day, int hour, int minute) {
    return {2026, 12, day, hour, minute, 0};
}
constexpr DateTime kNow = at(21, 9, 0);

struct MayCase {
    const char* name;
    const char* monday;  // the job's time on Mondays
    const char* catchUp; // its CatchUp, nullptr for none
    const char* flag;    // its HasRunToday, nullptr for none
    std::optional<DateTime> lastStart;
    bool writable;
    std::optional<DateTime> missed; // asked about again
    Action action;
    CatchUpHold hold;
    DateTime expectMissed;
};
void PrintTo(const MayCase& row, std::ostream* os) {
    *os << row.name;
}

class MayCatchUpTable : public testing::TestWithParam<MayCase> {};

TEST_P(MayCatchUpTable, DecidesAsTheTickAndTheCommandLineDo) {
    const MayCase& row = GetParam();
    JobFields job;
    job.take("Monday", row.monday);
    if (row.catchUp)
        job.take("CatchUp", row.catchUp);
    if (row.flag)
        job.take("HasRunToday", row.flag);
    const CatchUpCall call =
        MayCatchUp(job, {row.lastStart, std::nullopt, row.writable, row.missed}, kNow);
    EXPECT_EQ(call.action, row.action);
    if (row.action == Action::None)
        return;
    EXPECT_EQ(call.hold, row.hold);
    EXPECT_EQ(call.missed, row.expectMissed);
}

constexpr auto None = CatchUpHold::None;
// A row a case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, MayCatchUpTable,
    testing::Values(
        MayCase{"withinItsLimit", "8:00 AM", "2:00", "False", std::nullopt, true, std::nullopt,
                Action::Start, None, at(21, 8, 0)},
        // A job with no start on record may not have existed then: no false alarm.
        MayCase{"lateWithoutAStartOnRecord", "8:00 AM", "0:30", "False", std::nullopt, true,
                std::nullopt, Action::None, None, {}},
        MayCase{"lateWithAStartOnRecord", "8:00 AM", "0:30", "False", at(14, 8, 0), true,
                std::nullopt, Action::TooLate, None, at(21, 8, 0)},
        MayCase{"startedSinceItsTime", "8:00 AM", "2:00", "False", at(21, 8, 1), true,
                std::nullopt, Action::None, None, {}},
        MayCase{"flagSetWithoutARecord", "8:00 AM", "2:00", "True", std::nullopt, true,
                std::nullopt, Action::Start, CatchUpHold::FlagWithoutRecord, at(21, 8, 0)},
        MayCase{"resultsUnwritable", "8:00 AM", "2:00", "False", at(14, 8, 0), false,
                std::nullopt, Action::Start, CatchUpHold::ResultsUnwritable, at(21, 8, 0)},
        MayCase{"noFlag", "8:00 AM", "2:00", nullptr, std::nullopt, true, std::nullopt,
                Action::None, None, {}},
        MayCase{"noLimit", "8:00 AM", nullptr, "False", std::nullopt, true, std::nullopt,
                Action::None, None, {}},
        MayCase{"unreadableLimit", "8:00 AM", "2h", "False", std::nullopt, true, std::nullopt,
                Action::None, None, {}},
        // A missed time found before and asked about again at a later tick.
        MayCase{"askedAgainStillDue", "8:00 AM", "2:00", "False", std::nullopt, true,
                at(21, 8, 0), Action::Start, None, at(21, 8, 0)},
        MayCase{"askedAgainStartedSince", "8:00 AM", "2:00", "False", at(21, 8, 30), true,
                at(21, 8, 0), Action::None, None, {}},
        MayCase{"askedAgainTooLate", "8:00 AM", "0:30", "False", at(14, 8, 0), true,
                at(21, 8, 0), Action::TooLate, None, at(21, 8, 0)},
        MayCase{"askedAgainLateWithoutARecord", "8:00 AM", "0:30", "False", std::nullopt, true,
                at(21, 8, 0), Action::None, None, {}},
        // Its own time comes within minutes and stands for the missed one.
        MayCase{"askedAgainWithItsOwnTimeNear", "9:02 AM", "23:00", "False", std::nullopt, true,
                at(20, 9, 30), Action::None, None, {}}));
// clang-format on

} // namespace
