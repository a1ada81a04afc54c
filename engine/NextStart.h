// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"
#include "JobFields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class iniSection;

// What a job's next start depends on, kept as copies: its weekday values as written (empty
// for a day without an entry), in the order of kWeekdayKeys, and its HasRunToday value
// (nullopt for a job without the entry). For values that are not in the task file (the
// editor's fields, a flag about to be written); jobs in it are read as JobFields.
struct JobTimes {
    std::array<std::string, 7> weekdays;
    std::optional<std::string> hasRunToday;
};

// A copy of the job's JobFields that matter for its next start; never fails.
JobTimes JobTimesOf(iniSection& job);

struct NextStart {
    std::optional<DateTime> when;  // the minute of the start, seconds 0; nullopt for never
    std::int64_t minutesAhead = 0; // from now's minute to when's
    std::string text;              // as "Mon 5:00 PM", or "never"
    std::string reason;            // why never; empty when a start is coming
};

// When the tick, running from now on, next starts the job: the first minute, now's own
// included, in which the tick's rule starts it, with the flag as the re-arm windows before
// that minute leave it. So a flag "True" waits for the first time whose re-arm window is
// still ahead. "never", with the reason, for a job without HasRunToday or without any
// weekday time that reads.
// It reckons on the wall clock alone and knows neither the zone's coming daylight-saving
// changes nor the tick's memory of the last one, so on those days it can differ from the
// tick: it names a job timed in the hour the clocks skip at that time, where the tick
// starts it at the first minute after the change (a re-arm window lost in that hour it
// foretells right, since the tick then re-arms late), and during the second pass of the
// hour the clocks repeat it foretells a start the tick holds back, for a job whose time
// in that hour came in the first pass.
NextStart NextStartOf(const JobFields& job, const DateTime& now);
NextStart NextStartOf(const JobTimes& job, const DateTime& now);

// A next start as the window words it, with the day said plainly from now's date: "today
// 5:00 PM", "tomorrow 8:30 AM", a weekday within the week ("Wed 8:30 AM"), and "next Fri
// 12:48 PM" a week or more ahead, where a bare weekday would read as today or this week.
// "never" for a job that never starts. The text of NextStart itself keeps its weekday form.
std::string NextStartWords(const NextStart& next, const DateTime& now);
