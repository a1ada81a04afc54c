// SPDX-License-Identifier: MIT
#pragma once

#include "JobResults.h"
#include "platform/DateTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One run of a job as the history keeps it. What started it is a word of the file's own
// ("time", "catch-up", "run-now"): a later kind of start is one more word, and a word this
// version does not know is kept and shown as it stands.
struct HistoryRun {
    std::string description;
    std::string by;
    // The time it was due: its time of day, or the missed time a catch-up made up; nullopt
    // for Run now.
    std::optional<platform::DateTime> due;
    // Its start (result.started), its end and how it went. Running with running 1 is a run
    // in progress; Running with running 0 a run whose end was never seen.
    JobResult result;
    // The file its output was kept in; empty when none was.
    std::string output;
};

// The words of what started a run.
inline constexpr const char* kByTime = "time";
inline constexpr const char* kByCatchUp = "catch-up";
inline constexpr const char* kByRunNow = "run-now";
inline constexpr const char* kByRetry = "retry";

// The first line of the history file: its name and the version of its form.
inline constexpr std::string_view kRunHistoryHeader = "# Ticklane history 1\n";
// The history file's text: the version line, then one line a run in the given order.
std::string FormatRunHistory(const std::vector<HistoryRun>& runs);
// One run's line of that text, with its line break, appended to out.
void AppendRunLine(std::string& out, const HistoryRun& run);
// The runs of a history file's text, in file order; a line that does not read (torn, damaged,
// edited) is left out and the rest read on.
std::vector<HistoryRun> ParseRunHistory(std::string_view text);

// What started the run, as the window and the command line say it: "its time",
// "catch-up", "Run now", "a retry"; a word not known here as it stands.
std::string RunByWords(const std::string& by);
// A date and time as the history shows it: "12/21/26 8:30:05 AM", midnight included.
std::string HistoryTimeText(const platform::DateTime& time);
// How late the run started after it was due, "0 s" at the earliest; "-" without a due time.
std::string LatenessWords(const HistoryRun& run);
// How long the run took; "-" while it runs or when its end is not known.
std::string TookWords(const HistoryRun& run);
// Whether the run has ended (exited or killed), so that it has an end time.
bool HasEnded(const HistoryRun& run);
