// SPDX-License-Identifier: MIT
#include "engine/DateTimeText.h"
#include "platform/Clock.h"
#include "tests/support/ScopedZone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace platform {
// Readable failure messages: "2026-12-21 17:00:00".
void PrintTo(const DateTime& value, std::ostream* os) {
    // The function sits in the namespace of DateTime because GoogleTest looks a printer up by its
    // argument's type. snprintf cuts the text at the buffer's end, so odd values in a failing test
    // cannot overrun it.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month,
                  value.day, value.hour, value.minute, value.second);
    *os << text;
}
} // namespace platform

namespace {

// Year, month and day of zero stand for a time without a date. Comparisons against this value
// therefore also check that a parser put no date into its result.
DateTime timeOnly(int hour, int minute, int second = 0) {
    return {0, 0, 0, hour, minute, second};
}

// Names each test of a suite after its row instead of a running number. GoogleTest accepts
// letters, digits and underscores here and needs each name to be unique within its suite.
template <typename Row> std::string rowName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Table rows show as their names in test listings and failure messages.
template <typename Row>
requires requires(const Row& row) {
    // Limits the printer to types whose name can make a std::string. Without the condition it
    // would also be chosen for other types of this namespace and fail to compile in its body.
    std::string{row.name};
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// --- Times of day written and read back --------------------------------------------------

struct WrittenTime {
    // The text has to be exactly what the formatter writes, as each row is checked in both
    // directions. Looser spellings belong in ReadTime, which is only read.
    const char* name;
    DateTime value;
    const char* text;
};

class WrittenTimeTest : public testing::TestWithParam<WrittenTime> {};

// Checks the two functions against a fixed text, not just against each other, so a mistake they
// shared would still show. 13:07:21 must give "1:07:21 PM" and that text must give 13:07:21 with
// no date.
TEST_P(WrittenTimeTest, FormatsAndReadsBack) {
    const auto& row = GetParam();
    EXPECT_EQ(FormatLongTime(row.value), row.text);
    EXPECT_EQ(ParseTimeOfDay(row.text), row.value);
}

// The rows sit where the 12-hour clock turns: hour 0 is written as 12 AM, hour 12 stays 12 PM, and
// 13 is the first hour to lose twelve. The hour has no leading zero, while minutes and seconds
// keep theirs.
INSTANTIATE_TEST_SUITE_P(
    Times, WrittenTimeTest,
    testing::Values(WrittenTime{"Midnight", timeOnly(0, 0, 0), "12:00:00 AM"},
                    WrittenTime{"HalfPastMidnight", timeOnly(0, 30, 5), "12:30:05 AM"},
                    WrittenTime{"MorningNoLeadingZero", timeOnly(9, 5, 0), "9:05:00 AM"},
                    WrittenTime{"LastSecondBeforeNoon", timeOnly(11, 59, 59), "11:59:59 AM"},
                    WrittenTime{"Noon", timeOnly(12, 0, 0), "12:00:00 PM"},
                    WrittenTime{"Afternoon", timeOnly(13, 7, 21), "1:07:21 PM"},
                    WrittenTime{"Evening", timeOnly(17, 0, 0), "5:00:00 PM"},
                    WrittenTime{"LastSecondOfDay", timeOnly(23, 59, 59), "11:59:59 PM"}),
    rowName<WrittenTime>);

// Covers all 86400 values that the rows above only sample.
TEST(LongTimeTest, EverySecondOfTheDayReadsBack) {
    for (int s = 0; s < 86400; ++s) {
        // Splits the second of the day into its fields: 47241 gives hour 13, minute 787 % 60 = 7
        // and second 21.
        const DateTime value = timeOnly(s / 3600, s / 60 % 60, s % 60);
        const std::string text = FormatLongTime(value);
        // ASSERT rather than EXPECT, so a broken format stops at the first bad second instead of
        // reporting thousands.
        ASSERT_EQ(ParseTimeOfDay(text), value) << text;
    }
}

TEST(LongTimeTest, DateOfTheValueIsLeftOut) {
    EXPECT_EQ(FormatLongTime({2026, 12, 21, 17, 0, 0}), "5:00:00 PM");
}

// --- Hand-written times ------------------------------------------------------------------

struct ReadTime {
    // Shared by the time-of-day and the date tables, so value may carry a date or have zeros in
    // its place.
    const char* name;
    const char* text;
    DateTime value;
};

class HandWrittenTimeTest : public testing::TestWithParam<ReadTime> {};

// IsDateText has to accept a time alone as well, although there is no date in the text.
TEST_P(HandWrittenTimeTest, Reads) {
    EXPECT_EQ(ParseTimeOfDay(GetParam().text), GetParam().value);
    EXPECT_TRUE(IsDateText(GetParam().text));
}

// An hour may stand alone only with a designator: "5 PM" is read here, while a bare "17" is among
// the refused texts. The designator turns 12 AM into hour 0 and leaves 12 PM at 12. Without one
// the hour is taken on the 24-hour clock.
INSTANTIATE_TEST_SUITE_P(
    Forms, HandWrittenTimeTest,
    testing::Values(ReadTime{"NoSeconds", "5:00 PM", timeOnly(17, 0)},
                    ReadTime{"LowerCaseDesignator", "5:00:00 pm", timeOnly(17, 0)},
                    ReadTime{"MixedCaseDesignator", "5:00 Pm", timeOnly(17, 0)},
                    ReadTime{"NoBlankBeforeDesignator", "5:00PM", timeOnly(17, 0)},
                    ReadTime{"HourAndDesignatorOnly", "5 PM", timeOnly(17, 0)},
                    ReadTime{"TwentyFourHour", "17:00", timeOnly(17, 0)},
                    ReadTime{"TwentyFourHourSeconds", "17:00:30", timeOnly(17, 0, 30)},
                    ReadTime{"TwentyFourHourMidnight", "0:00", timeOnly(0, 0)},
                    ReadTime{"LeadingZeroHour", "09:05", timeOnly(9, 5)},
                    ReadTime{"Morning", "9:05 AM", timeOnly(9, 5)},
                    ReadTime{"MidnightByDesignator", "12:00 AM", timeOnly(0, 0)},
                    ReadTime{"AfterNoon", "12:30 PM", timeOnly(12, 30)},
                    ReadTime{"BlanksAround", "  \t5:00 PM \r\n", timeOnly(17, 0)},
                    ReadTime{"LastMinute", "23:59", timeOnly(23, 59)}),
    rowName<ReadTime>);

// Serves two tables with different limits: "12/21/2026" is refused as a time of day yet read as a
// date, so a text from one table does not automatically belong in the other.
struct RefusedText {
    const char* name;
    const char* text;
};

class RefusedTimeTest : public testing::TestWithParam<RefusedText> {};

TEST_P(RefusedTimeTest, IsNoTimeOfDay) {
    EXPECT_EQ(ParseTimeOfDay(GetParam().text), std::nullopt);
}

// A designator limits the hour to 1 through 12, which rules out "13:00 PM" and "0:30 AM". Minutes
// and seconds need two digits below 60, the hour has at most two digits and stops at 23, and
// nothing but blanks may surround the time.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTimeTest,
    testing::Values(
        RefusedText{"Empty", ""}, RefusedText{"Blanks", "   "}, RefusedText{"Word", "noon"},
        RefusedText{"Date", "12/21/2026"}, RefusedText{"DateAndTime", "12/21/2026 5:00:00 PM"},
        RefusedText{"IsoDate", "2026-12-21"}, RefusedText{"HourTooLarge", "25:00"},
        RefusedText{"HourTwentyFour", "24:00"}, RefusedText{"MinuteTooLarge", "5:60"},
        RefusedText{"SecondTooLarge", "5:00:60"},
        RefusedText{"DesignatorAfterAfternoonHour", "13:00 PM"},
        RefusedText{"ZeroHourWithDesignator", "0:30 AM"}, RefusedText{"BareNumber", "17"},
        RefusedText{"OneDigitMinute", "5:0"}, RefusedText{"ThreeDigitHour", "005:00"},
        RefusedText{"BlankInsideTime", "5 : 00"}, RefusedText{"TrailingColon", "5:00:"},
        RefusedText{"Signed", "-5:00"}, RefusedText{"UnknownDesignator", "5:00 XM"},
        RefusedText{"TwoDesignators", "5:00 AM PM"}, RefusedText{"TrailingWord", "5:00 PM today"},
        RefusedText{"DotSeparator", "5.00"}),
    rowName<RefusedText>);

// --- Minute differences ------------------------------------------------------------------

struct Difference {
    const char* name;
    DateTime a;
    DateTime b;
    // Counted from a to b, so it is negative when b is the earlier time of day.
    int minutes;
};

class MinuteDifferenceTest : public testing::TestWithParam<Difference> {};

// Each side is cut down to its minute of the day before subtracting. 17:00:00 to 16:58:59 gives
// 1018 - 1020 = -2, though only 61 seconds lie between them.
TEST_P(MinuteDifferenceTest, CountsWholeMinutesOfTheDay) {
    EXPECT_EQ(MinuteDifference(GetParam().a, GetParam().b), GetParam().minutes);
}

// Nothing wraps at midnight: 23:59 to 0:00 gives 0 - 1439, not 1. Dates play no part, so values 27
// years apart still differ by just -4. A caller that compares across midnight has to allow for
// both.
INSTANTIATE_TEST_SUITE_P(
    Pairs, MinuteDifferenceTest,
    testing::Values(
        Difference{"SecondsIgnored", timeOnly(17, 0, 45), timeOnly(17, 0, 0), 0},
        Difference{"EarlierMinuteIsNegative", timeOnly(17, 0, 0), timeOnly(16, 58, 59), -2},
        Difference{"NoWrapAroundMidnight", timeOnly(23, 59, 0), timeOnly(0, 0, 0), -1439},
        Difference{"LaterMinuteIsPositive", timeOnly(9, 0, 30), timeOnly(9, 3, 0), 3},
        Difference{"DatesIgnored", {2026, 12, 21, 17, 0, 0}, {1999, 3, 3, 16, 56, 10}, -4}),
    rowName<Difference>);

// --- Weekdays ----------------------------------------------------------------------------

struct Weekday {
    const char* name;
    DateTime value;
    // The full English name, since the same word serves as a key in the task file, as in
    // "Monday=5:00 PM".
    const char* weekday;
};

class FormatWeekdayTest : public testing::TestWithParam<Weekday> {};

TEST_P(FormatWeekdayTest, GivesTheTaskFileKey) {
    EXPECT_EQ(FormatWeekday(GetParam().value), GetParam().weekday);
}

// The whole day counts as one weekday, from 0:00:00 to 23:59:59. A value without a date is treated
// as 30 December 1899, a Saturday, so a time alone still yields a name and not an error.
INSTANTIATE_TEST_SUITE_P(
    Days, FormatWeekdayTest,
    testing::Values(Weekday{"MondayAtMidnight", {2026, 12, 21, 0, 0, 0}, "Monday"},
                    Weekday{"MondayLastSecond", {2026, 12, 21, 23, 59, 59}, "Monday"},
                    Weekday{"Tuesday", {2026, 12, 22, 12, 0, 0}, "Tuesday"},
                    Weekday{"Wednesday", {2026, 12, 23, 5, 0, 0}, "Wednesday"},
                    Weekday{"Thursday", {2026, 12, 24, 17, 0, 0}, "Thursday"},
                    Weekday{"Friday", {2026, 12, 25, 9, 5, 0}, "Friday"},
                    Weekday{"Saturday", {2026, 12, 26, 13, 7, 21}, "Saturday"},
                    Weekday{"Sunday", {2026, 12, 27, 23, 0, 0}, "Sunday"},
                    Weekday{"MondayAfterYearEnd", {2027, 1, 4, 8, 0, 0}, "Monday"},
                    Weekday{"LeapDay", {2024, 2, 29, 8, 0, 0}, "Thursday"},
                    Weekday{"LastCentury", {1999, 3, 3, 13, 7, 21}, "Wednesday"},
                    Weekday{"NoDateIsTheZeroDate", timeOnly(17, 0), "Saturday"}),
    rowName<Weekday>);

// --- Log texts ---------------------------------------------------------------------------

struct LogTexts {
    const char* name;
    DateTime value;
    // Month first, with a two-digit year and no leading zeros in month and day; logDate puts the
    // day first, pads to two digits and writes the year in full.
    const char* defaultText;
    const char* logDate;
};

class LogTextTest : public testing::TestWithParam<LogTexts> {};

// Both texts come from one value but drop different things: the first may lose its date or its
// time, the second has the date in every case.
TEST_P(LogTextTest, FormatsSectionNameAndFileDate) {
    EXPECT_EQ(DefaultDateTimeText(GetParam().value), GetParam().defaultText);
    EXPECT_EQ(FormatLogDate(GetParam().value), GetParam().logDate);
}

// At exactly midnight the time is left out, and one second later it is back. Without a date the
// time stands alone, and there midnight is written out as "12:00:00 AM", so the text is not left
// empty. The file date falls back to 30-12-1899 in that case.
INSTANTIATE_TEST_SUITE_P(
    Values, LogTextTest,
    testing::Values(
        LogTexts{"Afternoon", {1999, 3, 3, 13, 7, 21}, "3/3/99 1:07:21 PM", "03-03-1999"},
        LogTexts{"MidnightGivesTheDateAlone", {1999, 3, 3, 0, 0, 0}, "3/3/99", "03-03-1999"},
        LogTexts{
            "OneSecondAfterMidnight", {1999, 3, 3, 0, 0, 1}, "3/3/99 12:00:01 AM", "03-03-1999"},
        LogTexts{
            "TwoDigitMonthAndDay", {2026, 12, 21, 17, 0, 0}, "12/21/26 5:00:00 PM", "21-12-2026"},
        LogTexts{"YearWithLeadingZero", {2005, 1, 9, 9, 5, 0}, "1/9/05 9:05:00 AM", "09-01-2005"},
        LogTexts{"NoDateGivesTheTimeAlone", timeOnly(17, 0), "5:00:00 PM", "30-12-1899"},
        LogTexts{"NoDateAtMidnight", timeOnly(0, 0), "12:00:00 AM", "30-12-1899"}),
    rowName<LogTexts>);

// --- Date texts --------------------------------------------------------------------------

class DateTextTest : public testing::TestWithParam<ReadTime> {};

// IsDateText and ParseDateText have to agree on each form, so both are asked about the same text.
TEST_P(DateTextTest, Reads) {
    EXPECT_EQ(ParseDateText(GetParam().text), GetParam().value);
    EXPECT_TRUE(IsDateText(GetParam().text));
}

// Two-digit years from 00 to 29 fall in the 2000s and from 30 in the 1900s: "1/1/29" is 2029 and
// "1/1/30" is 1930. With slashes the month comes first, with dashes the four-digit year does. A
// date without a time means midnight, and a time without a date keeps the zero date.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTextTest,
    testing::Values(
        ReadTime{"FourDigitYear", "12/21/2026", {2026, 12, 21, 0, 0, 0}},
        ReadTime{"TwoDigitYear", "12/21/26", {2026, 12, 21, 0, 0, 0}},
        ReadTime{"Iso", "2026-12-21", {2026, 12, 21, 0, 0, 0}},
        ReadTime{"NoLeadingZeros", "3/3/1999", {1999, 3, 3, 0, 0, 0}},
        ReadTime{"LastYearOfTheWindow", "1/1/29", {2029, 1, 1, 0, 0, 0}},
        ReadTime{"FirstYearOfTheLastCentury", "1/1/30", {1930, 1, 1, 0, 0, 0}},
        ReadTime{"YearZeroZero", "1/1/00", {2000, 1, 1, 0, 0, 0}},
        ReadTime{"LeapDay", "2/29/2024", {2024, 2, 29, 0, 0, 0}},
        ReadTime{"DateAndLongTime", "12/21/2026 5:00:00 PM", {2026, 12, 21, 17, 0, 0}},
        ReadTime{"LogSectionName", "3/3/99 1:07:21 PM", {1999, 3, 3, 13, 7, 21}},
        ReadTime{"IsoAnd24HourTime", "2026-12-21 17:00", {2026, 12, 21, 17, 0, 0}},
        ReadTime{"BlanksAroundAndBetween", "  12/21/2026   9:05 am ", {2026, 12, 21, 9, 5, 0}},
        ReadTime{"TimeAlone", "5:00:00 PM", timeOnly(17, 0)}),
    rowName<ReadTime>);

class RefusedDateTextTest : public testing::TestWithParam<RefusedText> {};

// The text form of AddSeconds reports unreadable input as an empty optional, where the form taking
// a DateTime has a value to move. The explicit std::string selects the text form.
TEST_P(RefusedDateTextTest, IsNoDate) {
    EXPECT_FALSE(IsDateText(GetParam().text));
    EXPECT_EQ(AddSeconds(std::string{GetParam().text}, 1), std::nullopt);
}

// Days are checked against the calendar, so 29 February is refused for 2026 but read for 2024. A
// year has two or four digits and is not zero. A good date does not excuse a bad rest: "12/21/2026
// 25:00" is refused whole, not read as the date alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedDateTextTest,
    testing::Values(
        RefusedText{"Empty", ""}, RefusedText{"Word", "tomorrow"},
        RefusedText{"NoLeapDay", "2/29/2026"}, RefusedText{"ThirtiethOfFebruary", "2/30/2026"},
        RefusedText{"ThirtyFirstOfApril", "4/31/2026"}, RefusedText{"MonthThirteen", "13/1/2026"},
        RefusedText{"MonthZero", "0/1/2026"}, RefusedText{"DayZero", "1/0/2026"},
        RefusedText{"IsoMonthThirteen", "2026-13-01"}, RefusedText{"IsoNoLeapDay", "2026-02-29"},
        RefusedText{"YearZero", "1/1/0000"}, RefusedText{"ThreeDigitYear", "12/21/202"},
        RefusedText{"OneDigitYear", "12/21/6"}, RefusedText{"MonthAndDayOnly", "12/21"},
        RefusedText{"BadTimeAfterDate", "12/21/2026 25:00"},
        RefusedText{"WordAfterDate", "12/21/2026 noon"},
        RefusedText{"NoBlankBeforeTime", "12/21/20265:00 PM"},
        RefusedText{"IsoWithT", "2026-12-21T17:00"},
        RefusedText{"TrailingText", "12/21/2026 5:00 PM x"}, RefusedText{"BadTime", "5:60"}),
    rowName<RefusedText>);

// The written year has two digits, so only 1930 through 2029 can come back unchanged; 2030 would
// be written as 30 and read as 1930. The values include both ends of that range, and a midnight
// whose time is left out and has to return as 0:00:00.
TEST(DateTextTest, SectionNamesReadBackWithinTheYearWindow) {
    for (const DateTime value : {DateTime{1999, 3, 3, 13, 7, 21}, DateTime{2026, 12, 21, 0, 0, 0},
                                 DateTime{2029, 12, 31, 23, 59, 59}, DateTime{1930, 1, 1, 0, 0, 1}})
        EXPECT_EQ(ParseDateText(DefaultDateTimeText(value)), value) << DefaultDateTimeText(value);
}

// --- Moving by seconds -------------------------------------------------------------------

struct Move {
    const char* name;
    DateTime from;
    // 64 bits wide so that a row can hold the extreme step counts below.
    std::int64_t seconds;
    DateTime to;
};

class AddSecondsTest : public testing::TestWithParam<Move> {};

// What happens at the edges depends on from: a time without a date goes round the clock, while a
// dated value moves through the calendar and stops at its ends.
TEST_P(AddSecondsTest, MovesTheValue) {
    EXPECT_EQ(AddSeconds(GetParam().from, GetParam().seconds), GetParam().to);
}

// The extreme steps catch overflow: adding either to a count of seconds can leave the 64-bit
// range, and the smallest value has no positive counterpart, so negating it is no way out.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// Without a date only the remainder of a day matters: 1000000 % 86400 is 49600, and 17:00:00 is
// 61200, which makes 110800 - 86400 = 24400, or 6:46:40. With a date the same step also carries 11
// whole days, to 2 January. Steps too large for the calendar stop at the first second of year 1 or
// the last of year 9999.
INSTANTIATE_TEST_SUITE_P(
    Moves, AddSecondsTest,
    testing::Values(
        Move{"TimeBackOverMidnight", timeOnly(0, 0, 0), -1, timeOnly(23, 59, 59)},
        Move{"TimeForwardOverMidnight", timeOnly(23, 59, 59), 1, timeOnly(0, 0, 0)},
        Move{"TimeWithinTheDay", timeOnly(16, 59, 59), 1, timeOnly(17, 0, 0)},
        Move{"TimeWholeDay", timeOnly(17, 0, 0), 86400, timeOnly(17, 0, 0)},
        Move{"TimeMillionForward", timeOnly(17, 0, 0), 1000000, timeOnly(6, 46, 40)},
        Move{"TimeMillionBack", timeOnly(0, 0, 0), -1000000, timeOnly(10, 13, 20)},
        Move{"TimeLargestBack", timeOnly(0, 0, 0), int64Min, timeOnly(8, 29, 52)},
        Move{"TimeLargestForward", timeOnly(0, 0, 0), int64Max, timeOnly(15, 30, 7)},
        Move{"DateForwardOverYearEnd", {2026, 12, 31, 23, 59, 59}, 1, {2027, 1, 1, 0, 0, 0}},
        Move{"DateBackOverYearEnd", {2027, 1, 1, 0, 0, 0}, -1, {2026, 12, 31, 23, 59, 59}},
        Move{"DateOverMonthEnd", {2026, 4, 30, 23, 59, 59}, 1, {2026, 5, 1, 0, 0, 0}},
        Move{"DateBackToLeapDay", {2024, 3, 1, 0, 0, 0}, -1, {2024, 2, 29, 23, 59, 59}},
        Move{"DateBackInCommonYear", {2026, 3, 1, 0, 0, 0}, -1, {2026, 2, 28, 23, 59, 59}},
        Move{"CenturyIsNoLeapYear", {2100, 2, 28, 23, 59, 59}, 1, {2100, 3, 1, 0, 0, 0}},
        Move{"DateMillionForward", {2026, 12, 21, 17, 0, 0}, 1000000, {2027, 1, 2, 6, 46, 40}},
        Move{"DateMillionBack", {2026, 12, 21, 17, 0, 0}, -1000000, {2026, 12, 10, 3, 13, 20}},
        Move{"DateStopsAtLastYear", {2026, 12, 21, 17, 0, 0}, int64Max, {9999, 12, 31, 23, 59, 59}},
        Move{"DateStopsAtFirstYear", {2026, 12, 21, 17, 0, 0}, int64Min, {1, 1, 1, 0, 0, 0}}),
    rowName<Move>);

// Goes over midnight and back through text, as each result is formatted and parsed again. The
// value must stay without a date both ways; a date gained on the first step would show up in the
// hasDate checks.
TEST(AddSecondsTextTest, StepsTheSpinnerFieldAroundMidnight) {
    const auto up = AddSeconds(std::string{"11:59:59 PM"}, 1);
    // Ends the test here if the text was refused, since the lines below dereference the optional.
    ASSERT_TRUE(up);
    EXPECT_EQ(FormatLongTime(*up), "12:00:00 AM");
    EXPECT_FALSE(up->hasDate());

    const auto down = AddSeconds(FormatLongTime(*up), -1);
    ASSERT_TRUE(down);
    EXPECT_EQ(FormatLongTime(*down), "11:59:59 PM");
    EXPECT_FALSE(down->hasDate());
}

// The counterpart to a time alone: here a second past midnight carries into the date, from
// 12/31/26 to 1 January 2027. A date without a time counts from its midnight, so one second less
// is 23:59:59 the day before.
TEST(AddSecondsTextTest, TextWithADateKeepsTheDate) {
    EXPECT_EQ(AddSeconds(std::string{"12/21/2026 5:00:00 PM"}, 1),
              (DateTime{2026, 12, 21, 17, 0, 1}));
    EXPECT_EQ(AddSeconds(std::string{"12/31/26 11:59:59 PM"}, 1), (DateTime{2027, 1, 1, 0, 0, 0}));
    EXPECT_EQ(AddSeconds(std::string{"2026-12-21"}, -1), (DateTime{2026, 12, 20, 23, 59, 59}));
}

// --- Local time of an instant ------------------------------------------------------------

std::time_t utc(std::chrono::year_month_day date, int hour, int minute, int second) {
    using namespace std::chrono;
    // sys_days counts in UTC, so the result does not depend on the zone the process is in. The
    // rows can therefore be built before a test has chosen its zone.
    return system_clock::to_time_t(sys_days{date} + hours{hour} + minutes{minute} +
                                   seconds{second});
}

// Puts the process in a given zone for one test and restores the zone it had.
class ZoneTest : public testing::Test {
protected:
    void useZone(const char* zone) const { zone_.use(zone); }

private:
    ScopedZone zone_;
};

struct Instant {
    const char* name;
    // The instant is given in UTC because a local reading would not identify it: 1:30 on 1
    // November happens twice in New York.
    std::time_t utc;
    DateTime local;
};

// ZoneTest already derives from testing::Test, so the row comes in through WithParamInterface and
// not through a second Test base.
class NewYorkTimeTest : public ZoneTest, public testing::WithParamInterface<Instant> {};

TEST_P(NewYorkTimeTest, GivesTheWallClockReading) {
    useZone("America/New_York");
    EXPECT_EQ(platform::LocalDateTimeOf(GetParam().utc), GetParam().local);
}

using std::chrono::March;
using std::chrono::November;
using std::chrono::year;

// Each change is tested on both of its seconds. 6:59:59 UTC on 8 March is still 1:59:59 at five
// hours behind, and 7:00:00 is 3:00:00 at four. In November 5:59:59 UTC reads 1:59:59 and the next
// second reads 1:00:00. The last row checks that the offset carries back through day, month and
// year.
INSTANTIATE_TEST_SUITE_P(
    Instants, NewYorkTimeTest,
    testing::Values(
        Instant{"Winter", utc(year{2026} / 12 / 21, 22, 0, 0), {2026, 12, 21, 17, 0, 0}},
        Instant{"Summer", utc(year{2026} / 7 / 1, 21, 0, 0), {2026, 7, 1, 17, 0, 0}},
        Instant{"LastSecondBeforeSpringGap",
                utc(year{2026} / March / 8, 6, 59, 59),
                {2026, 3, 8, 1, 59, 59}},
        Instant{"FirstSecondAfterSpringGap",
                utc(year{2026} / March / 8, 7, 0, 0),
                {2026, 3, 8, 3, 0, 0}},
        Instant{"LastSecondOfDaylightTime",
                utc(year{2026} / November / 1, 5, 59, 59),
                {2026, 11, 1, 1, 59, 59}},
        Instant{"FirstSecondOfStandardTime",
                utc(year{2026} / November / 1, 6, 0, 0),
                {2026, 11, 1, 1, 0, 0}},
        Instant{"UtcMidnightIsTheEveningBefore",
                utc(year{2027} / 1 / 1, 0, 0, 0),
                {2026, 12, 31, 19, 0, 0}}),
    rowName<Instant>);

// Shows what the engine's minute arithmetic meets in spring: 3:00 is minute 180 and 1:59 is minute
// 119, so one second of real time counts as 61 minutes.
TEST_F(ZoneTest, SpringGapSkipsAnHourOfMinutesOnTheSameSunday) {
    useZone("America/New_York");
    const DateTime before = platform::LocalDateTimeOf(utc(year{2026} / March / 8, 6, 59, 59));
    const DateTime after = platform::LocalDateTimeOf(utc(year{2026} / March / 8, 7, 0, 0));
    EXPECT_EQ(FormatWeekday(before), "Sunday");
    EXPECT_EQ(FormatWeekday(after), "Sunday");
    // One real second apart, yet 61 minutes of the day apart: 2:00 to 2:59 AM never comes.
    EXPECT_EQ(MinuteDifference(before, after), 61);
}

// In autumn the difference turns negative although time has moved on: minute 60 less minute 119 is
// -59. A negative difference on the same weekday is therefore no proof that the later reading came
// first.
TEST_F(ZoneTest, AutumnChangeRepeatsAnHourOnTheSameSunday) {
    useZone("America/New_York");
    const DateTime before = platform::LocalDateTimeOf(utc(year{2026} / November / 1, 5, 59, 59));
    const DateTime after = platform::LocalDateTimeOf(utc(year{2026} / November / 1, 6, 0, 0));
    EXPECT_EQ(FormatWeekday(before), "Sunday");
    EXPECT_EQ(FormatWeekday(after), "Sunday");
    EXPECT_EQ(MinuteDifference(before, after), -59);
}

// Changes the zone twice within one test, so a reading that held on to the first zone would fail
// the second check. Kolkata is 5:30 ahead, which covers an offset that is not in whole hours and
// moves 22:00 to 3:30 on the next day.
TEST_F(ZoneTest, FollowsTheZoneNamedByTz) {
    const std::time_t instant = utc(year{2026} / 12 / 21, 22, 0, 0);
    useZone("UTC");
    EXPECT_EQ(platform::LocalDateTimeOf(instant), (DateTime{2026, 12, 21, 22, 0, 0}));
    useZone("Asia/Kolkata");
    EXPECT_EQ(platform::LocalDateTimeOf(instant), (DateTime{2026, 12, 22, 3, 30, 0}));
}

} // namespace
