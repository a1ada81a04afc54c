// SPDX-License-Identifier: MIT
#include "engine/JobFaults.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A job that reads in full, with one entry replaced or added.
Entries soundJobWith(const std::string& key, const std::string& value) {
    // Each value here passes the check, so a fault told for a row comes from the one value that
    // row changes. HasRunToday has to be among them, because its absence is a fault of its own.
    Entries entries{{"CommandLine", "true"}, {"WindowMode", "1"},      {"Monday", "5:00:00 PM"},
                    {"Sunday", ""},          {"HasRunToday", "False"}, {"KeepOutput", "True"},
                    {"CatchUp", "2:00"},     {"TimeLimit", "1:00"},    {"IfRunning", "Skip"},
                    {"Retry", "3"},          {"RetryAfter", "0:30"}};
    for (auto& [held, text] : entries)
        if (held == key) {
            // Replacing in place keeps the key single. The comparison minds letter case, so a
            // row's "tuesday" finds no match and is appended as a new entry.
            text = value;
            return entries;
        }
    entries.emplace_back(key, value);
    return entries;
}

// Each fault as "Kind key=value", in the order told.
std::vector<std::string> faultsOf(const Entries& entries) {
    // Indexed by fault.kind, so the names must stand in the enum's order. A kind added there needs
    // its name at the same position here, or later kinds are told wrongly or read past the end.
    static const char* const kKinds[] = {
        "Weekday", "NoHasRunToday", "HasRunToday",   "WindowMode",         "KeepOutput",
        "CatchUp", "Control",       "NoCommandLine", "UnsplitCommandLine", "NoProgram"};
    std::vector<std::string> told;
    // The entries pass through JobFieldsOf first, so the faults are judged on the values a job
    // would hold after trimming and key matching, not on the raw text.
    for (const JobFault& fault : JobFaultsOf(JobFieldsOf(entries)))
        told.push_back(std::string(kKinds[fault.kind]) + " " + fault.key + "=" + fault.value);
    return told;
}

} // namespace

// Blank text counts as no start on that day. A time with a date before it is refused, although the
// time alone would read.
TEST(WeekdayValue, IsEmptyOrATimeOfDay) {
    for (const char* good : {"", "   ", "5:00:00 PM", " 17:00 ", "5 PM"})
        EXPECT_TRUE(IsWeekdayValue(good)) << good;
    for (const char* bad : {"n", "25:00", "5:00 XM", "12/21/2026 5:00 PM"})
        EXPECT_FALSE(IsWeekdayValue(bad)) << bad;
}

struct FaultCase {
    const char* name;
    std::string key;
    std::string value;
    std::vector<std::string> faults;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name on a failure;
// without it the struct would be dumped as bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class JobFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(JobFaults, OfOneValue) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(faultsOf(soundJobWith(c.key, c.value)), c.faults);
}

using Faults = std::vector<std::string>;
// A fault names the key in its standard spelling with the trimmed value: "tuesday" with " soon "
// is told as "Tuesday=soon". For CatchUp, "2:00" passes and "24:00" does not. The row names become
// test names, so they hold letters alone.
INSTANTIATE_TEST_SUITE_P(
    Values, JobFaults,
    testing::Values(
        FaultCase{"sound", "Monday", "5:00:00 PM", {}},
        // As the file reads the value back, without the spaces around it.
        FaultCase{"spaces", "CatchUp", " 2:00 ", {}},
        FaultCase{"weekdayKeyInAnyCase", "tuesday", " soon ", {"Weekday Tuesday=soon"}},
        FaultCase{"noFlag", "HasRunToday", "", {"HasRunToday HasRunToday="}},
        FaultCase{"flagInAnyCase", "HasRunToday", "true", {}},
        FaultCase{"windowStyleSix", "WindowMode", "6", {}},
        FaultCase{"windowStyleEmpty", "WindowMode", "", {}},
        FaultCase{"windowStyleFive", "WindowMode", "5", {"WindowMode WindowMode=5"}},
        FaultCase{"windowStyleWord", "WindowMode", "1x", {"WindowMode WindowMode=1x"}},
        FaultCase{"keepOutputWord", "KeepOutput", "yes", {"KeepOutput KeepOutput=yes"}},
        FaultCase{"keepOutputEmpty", "KeepOutput", "", {}},
        FaultCase{"catchUpTooLong", "CatchUp", "24:00", {"CatchUp CatchUp=24:00"}},
        FaultCase{"control", "RetryAfter", "100:00", {"Control RetryAfter=100:00"}},
        FaultCase{"noCommandLine", "CommandLine", "   ", {"NoCommandLine CommandLine="}},
        FaultCase{
            "unsplit", "CommandLine", "echo \"x", {"UnsplitCommandLine CommandLine=echo \"x"}},
        FaultCase{
            "endsInBackslash", "CommandLine", "ls \\", {"UnsplitCommandLine CommandLine=ls \\"}},
        FaultCase{"noProgram", "CommandLine", "'' x", {"NoProgram CommandLine='' x"}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Every value at fault at once: told in one order, whatever the entries' order; a key given
// twice takes its later value, as the file holds it.
TEST(JobFaults, AllInOneOrder) {
    // The entries run roughly backwards against the expected list, so an order taken from the
    // input would show. HasRunToday is left out to bring its missing-key fault, and the later
    // "commandline" replaces "ok", which alone would be no unsplit command.
    const Entries entries{{"RetryAfter", "0"},   {"Retry", "11"},      {"IfRunning", "Wait"},
                          {"TimeLimit", "0:00"}, {"CatchUp", "later"}, {"KeepOutput", "on"},
                          {"WindowMode", "max"}, {"Sunday", "25:00"},  {"Monday", "noon"},
                          {"CommandLine", "ok"}, {"commandline", "'"}};
    EXPECT_EQ(faultsOf(entries),
              (Faults{"Weekday Monday=noon", "Weekday Sunday=25:00",
                      "NoHasRunToday HasRunToday=", "WindowMode WindowMode=max",
                      "KeepOutput KeepOutput=on", "CatchUp CatchUp=later", "Control TimeLimit=0:00",
                      "Control IfRunning=Wait", "Control Retry=11", "Control RetryAfter=0",
                      "UnsplitCommandLine CommandLine='"}));
}
