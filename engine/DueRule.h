// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"
#include "profile/iniSection.h"

#include <optional>
#include <string>

// What a tick decides for one job in one minute, apart from what it then does about it
// (starting the program, saving the flag, the next-item text), so that whatever predicts
// the tick reckons by the tick's own rule.

// The re-arm window: the minutes before a job's time in which a job that has run is made
// ready again.
inline constexpr int kRearmMinutes = 4;

// The job's entry of that key, or nullptr when it has none.
IniItem* FindEntry(iniSection& job, const std::string& key);

// A job's HasRunToday as the tick reads it.
enum class RunFlag {
    Missing, // no entry: nothing guards the due minute, so the job is never started
    False,   // ready: started at its time
    Set,     // "True", or any other text, which counts as "True"
};

// The flag an entry's text gives; nullptr for a job without the entry.
RunFlag RunFlagOf(const std::string* text);
RunFlag RunFlagOf(const EntryText* text);
// The same for a value read as a JobFields view; nullopt for a job without the entry.
RunFlag RunFlagOf(const std::optional<std::string_view>& text);

struct DueStep {
    enum class Action { None, Start, Rearm };
    Action action = Action::None;
    int minutesAhead = 0; // for Rearm: the minutes until the job's time, 1 to kRearmMinutes
};

// What the first tick of now's minute does to a job whose times on now's day and on the day
// after are today and tomorrow (nullopt where that day has no time that reads). Later ticks
// of the same minute find the flag changed and do nothing. The minutes before a time just
// after midnight lie on the day before, where only tomorrow's time reaches them. Minutes
// are those of the wall clock; the tick itself meets a change of the clocks.
DueStep DueStepOf(const std::optional<DateTime>& today, const std::optional<DateTime>& tomorrow,
                  const DateTime& now, RunFlag flag);
