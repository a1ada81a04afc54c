// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one,
// fails on <compare> (by way of DateTime.h) read before them.
#include <optional>
#include <string>

#include "JobResults.h"
#include "NextStart.h"

// What every place that tells of a job says of it (the list's row and tool tip, --status,
// --next): one set of words, so that no two of them tell a job apart.

// Whether a Ticklane runs for the task file at that path (one runs for the task file in its
// own folder), following the runs it started: the one a later start would find.
bool TicklaneFollows(const std::string& taskFile);

// The result on record as it stands once no Ticklane follows the job's runs (the one that
// started them closed): no run is known to go on, so a run on record as running reads "end
// not seen", and no retry is pending. The next Ticklane to load the results reads them so.
JobResult UnfollowedResult(JobResult result);

// The last result in words at now, for a run under a time limit of limitMinutes (0: none).
// Brief, the row's: ResultWordsAt ("running 0:42 of 1:00"). Full, the tool tip's after
// "Last run: " and --status's LAST RESULT: ResultWords, a run going on under a limit adding
// how far it is ("running since 5:00 PM, 0:42 of 1:00 (time limit)"), and the date of its
// last event when that is not now's ("ended OK at 9:01 AM (1 min) on 12/20/2026").
std::string LastRunWords(const JobResult& result, ResultForm form, const DateTime& now,
                         int limitMinutes);

// The job's next start as every place tells it: a retry pending at or after now's minute,
// else the catch-up the next tick makes (catchUpNext), else `regular`, the start of its
// times. result is nullptr when none is on record.
NextStart JobNextStart(const NextStart& regular, const JobResult* result, bool catchUpNext,
                       const DateTime& now);

// A catch-up the next tick makes, in words: "catch-up for 8:30 AM" ("Sun 8:30 AM" for a
// time on another day than now's).
std::string CatchUpForWords(const DateTime& missed, const DateTime& now);
