// SPDX-License-Identifier: MIT
#pragma once

#include "DateTimeText.h"

#include <string>
#include <vector>

// Every job of the task file at path with its next start from now, soonest first (those
// that never start last, in file order), as a heading and one line per job. Throws as
// CheckTaskFile.
std::vector<std::string> ListNextStarts(const std::string& path, const DateTime& now);

// Every job of the task file at path, in file order, with its last result as kept in the
// results file beside it (ResultWords, with the date when not today's; "-" when none) and
// its next start from now, as a heading and one line per job; bad is set when any job's
// last result is one to tell (IsBadResult). Reads, never writes. Throws as CheckTaskFile.
std::vector<std::string> ListJobStatus(const std::string& path, const DateTime& now, bool& bad);

// The kept runs of the job of that description (letter case ignored), or of every job of
// the task file at path when it is empty, newest start first, as a heading and one line a
// run: job, due, started, ended, result (ResultWords), what started it. Runs of jobs no
// longer in the task file are left out. bad is set when the newest run of a job shown is one
// to tell (IsBadResult). Reads, never writes. Throws as CheckTaskFile, and for a job the
// task file does not hold.
std::vector<std::string> ListRunHistory(const std::string& path, const std::string& job, bool& bad);
