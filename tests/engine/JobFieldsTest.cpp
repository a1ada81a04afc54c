// SPDX-License-Identifier: MIT
#include "engine/JobFields.h"
#include "engine/TaskListings.h"
#include "profile/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
    const char* name;
    std::optional<JobKey> key;
};
void PrintTo(const KeyCase& row, std::ostream* os) {
    *os << '"' << row.name << '"';
}

class JobKeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(JobKeyTable, FindsTheKeyInAnyLetterCaseAndNoOther) {
    EXPECT_EQ(JobKeyOf(GetParam().name), GetParam().key);
}

using enum JobKey;
INSTANTIATE_TEST_SUITE_P(
    Keys, JobKeyTable,
    testing::Values(
        // Every key as the file writes it, then in other cases.
        KeyCase{"Monday", Monday}, KeyCase{"Tuesday", Tuesday}, KeyCase{"Wednesday", Wednesday},
        KeyCase{"Thursday", Thursday}, KeyCase{"Friday", Friday}, KeyCase{"Saturday", Saturday},
        KeyCase{"Sunday", Sunday}, KeyCase{"HasRunToday", HasRunToday},
        KeyCase{"CommandLine", CommandLine}, KeyCase{"WindowMode", WindowMode},
        KeyCase{"KeepOutput", KeepOutput}, KeyCase{"CatchUp", CatchUp},
        KeyCase{"TimeLimit", TimeLimit}, KeyCase{"IfRunning", IfRunning}, KeyCase{"Retry", Retry},
        KeyCase{"RetryAfter", RetryAfter}, KeyCase{"MONDAY", Monday},
        KeyCase{"hasruntoday", HasRunToday}, KeyCase{"cOMMANDlINE", CommandLine},
        KeyCase{"retry", Retry}, KeyCase{"KEEPOUTPUT", KeepOutput},
        // Names of a key's length and first letter, or a key's start, are none of them.
        KeyCase{"Mondax", std::nullopt}, KeyCase{"Fxiday", std::nullopt},
        KeyCase{"Sundays", std::nullopt}, KeyCase{"Mon", std::nullopt},
        KeyCase{"Retrx", std::nullopt}, KeyCase{"WindowMod3", std::nullopt},
        KeyCase{"Catch_Up", std::nullopt}, KeyCase{"Keep Output", std::nullopt},
        KeyCase{"", std::nullopt}, KeyCase{"Description", std::nullopt}));

TEST(JobKeyTable, NamesEveryKeyByItsOwnName) {
    for (std::size_t key = 0; key < kJobKeyCount; ++key)
        EXPECT_EQ(JobKeyOf(kJobKeyNames[key]), static_cast<JobKey>(key)) << kJobKeyNames[key];
    for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
        EXPECT_EQ(kJobKeyNames[day], kWeekdayKeys[day]);
}

// A key written twice: the later line wins, in the model the window and the tick read and
// in the file's image the command line reads.
TEST(JobFields, KeyWrittenTwiceTakesTheLaterLineInEveryReader) {
    JobFields taken;
    taken.take("Monday", "8:00 AM");
    taken.take("MONDAY", "9:00 AM");
    EXPECT_EQ(taken[Monday], "9:00 AM");

    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[Backup]\nCommandLine=true\nMonday=8:00 AM\n"
                                     "HasRunToday=False\nmonday=9:00 AM\nNote=kept aside\n");
    IniFile tasks;
    tasks.setName(path);
    const JobFields fields = JobFieldsOf(tasks.Item(1));
    EXPECT_EQ(fields[Monday], "9:00 AM");
    EXPECT_EQ(fields[CommandLine], "true");
    EXPECT_EQ(fields[HasRunToday], "False");
    EXPECT_FALSE(fields[CatchUp]);

    // Monday 21 December 2026, early: the next start is the later line's time.
    const std::vector<std::string> lines = ListNextStarts(path, {2026, 12, 21, 7, 0, 0});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].starts_with("Mon 9:00 AM")) << lines[1];
}

} // namespace
