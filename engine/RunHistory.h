// SPDX-License-Identifier: MIT
#pragma once

#include "RunHistoryText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The runs of each job, the last HistoryRuns of them, kept across restarts in
// "Ticklane.history" beside the task file. The file is written whole (crash-safe, as the
// results are) when a run starts and when it ends, never on a tick that starts nothing.
// Jobs are matched by description, letter case ignored, as the task file matches its
// sections.

// How many runs a job keeps unless AppSettings.ini says otherwise, and the most it may say.
inline constexpr int kDefaultHistoryRuns = 50;
inline constexpr int kMostHistoryRuns = 1000;

// The value of HistoryRuns as the program takes it: a whole number from 0 to 1,000, blanks
// around it allowed; nullopt for anything else (the program then keeps kDefaultHistoryRuns).
std::optional<int> ReadHistoryRunsValue(const std::string& value);

// The history file beside the task file at taskFile: "Ticklane.history" in its folder.
std::string RunHistoryPathFor(const std::string& taskFile);

// A run in progress, by which its end finds it again whatever its job is called by then.
using RunId = std::uint64_t;

// Reads the history file at path into memory (replacing what was there), keeping the runs
// of jobs alone and the last `cap` of each; a missing file gives none, a damaged one as much
// as reads. Runs that an earlier Ticklane saw start and not end are marked so. Later changes
// are written to path; the file is written now when the load dropped or marked anything.
void LoadRunHistory(const std::string& path, const std::vector<std::string>& jobs, int cap);
// The path LoadRunHistory last read; empty when none is loaded.
const std::string& RunHistoryFile();
// Drops the runs of jobs no longer in the list and keeps the last `cap` of each job; writes
// the file when that changed anything.
void PruneRunHistory(const std::vector<std::string>& jobs, int cap);
// Forgets every run, the file path and the watchers; nothing is written until the next load.
void ClearRunHistory();

// A run has started; returns its id for RecordRunEnded. The job's oldest runs go so that it
// keeps at most the cap. Writes the file when one is loaded; with a cap of 0 nothing is kept.
RunId RecordRunStarted(const std::string& description, const std::optional<platform::DateTime>& due,
                       const platform::DateTime& started, const std::string& by,
                       const std::string& output);
// A start that failed, kept as a run that could not start.
void RecordRunStartFailed(const std::string& description,
                          const std::optional<platform::DateTime>& due,
                          const platform::DateTime& when, const std::string& by,
                          const std::string& reason);
// The run of that id has ended (kind Exited with the exit code, or Signalled with the
// signal). Nothing when the run is no longer kept (its job deleted, or capped away).
// Stopped: code the seconds it ran, reason what stopped it.
void RecordRunEnded(RunId run, const platform::DateTime& ended, JobResult::Kind kind, int code,
                    const std::string& reason = {});
// A start IfRunning=Skip held back, kept as a skipped run with its reason.
void RecordRunSkipped(const std::string& description, const std::optional<platform::DateTime>& due,
                      const platform::DateTime& when, const std::string& by,
                      const std::string& reason);

// The job oldName is now called newName: its runs go with it, under the new name, and are
// written at once. Runs left under newName by a job of that name deleted before go.
void RenameJobHistory(const std::string& oldName, const std::string& newName);

// The name the job of that description has now: the last name RenameJobHistory gave it
// since the history was loaded, or the description itself.
std::string RunHistoryNameOf(const std::string& description);

// The runs of the job of that description, newest start first; of every job when the
// description is empty.
std::vector<HistoryRun> RunsOf(const std::string& description);

// The runs of the history file at path, read without changing it or the store, in file
// order; none for a file that is missing or cannot be read.
std::vector<HistoryRun> ReadRunHistoryFile(const std::string& path);

// Newest start first; runs started in the same second keep their order reversed (the later
// one kept first).
void SortNewestFirst(std::vector<HistoryRun>& runs);

// While one lives, the store's writes and its watchers' calls wait, and its end makes them
// once: a tick that starts many jobs writes the file once, not once a job.
class RunHistoryBatch {
public:
    RunHistoryBatch();
    ~RunHistoryBatch();
    RunHistoryBatch(const RunHistoryBatch&) = delete;
    RunHistoryBatch& operator=(const RunHistoryBatch&) = delete;
};

// Calls changed on the event thread after each change of the kept runs, until unwatched.
// Returns the watch's id, above 0.
int WatchRunHistory(std::function<void()> changed);
void UnwatchRunHistory(int watch);
