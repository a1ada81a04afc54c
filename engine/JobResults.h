// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DateTime.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How each job's latest run went, kept across restarts in a file of its own beside the task
// file, one record a job. Jobs are matched by description, letter case ignored, as the task
// file matches its sections.
struct JobResult {
    // Skipped is a start IfRunning=Skip held back (the history's only; reason tells why).
    enum class Kind { Running, Exited, Signalled, NotStarted, Stopped, Skipped };
    Kind kind = Kind::Running;
    platform::DateTime started; // local time of the (latest) start or failed start
    platform::DateTime ended;   // Exited and Signalled only
    int code = 0; // the exit code (Exited), the signal number (Signalled), or the seconds it
                  // ran until Ticklane stopped it (Stopped)
    // NotStarted: "/usr/bin/rsync: No such file or directory"; Stopped: what stopped it,
    // kStoppedByLimit or kStoppedByNextStart.
    std::string reason;
    int running = 0;            // runs of this job still running now; 2 or more: overlap
    // Running with running 0: the run was started by an earlier Ticklane, which closed
    // before it ended, so its end was not seen.
    int limitMinutes = 0; // Running: the run's TimeLimit, 0 for none (in memory only)
    // Which start of a series of retries this was (1: the first), of how many retries the
    // job allows, and when the next retry comes, while one is pending.
    int attempt = 1;
    int retries = 0;
    std::optional<platform::DateTime> retryAt;
};

// Whether a result of that kind has an end time: the run exited, was killed or was stopped.
inline bool IsEndKind(JobResult::Kind kind) {
    return kind == JobResult::Kind::Exited || kind == JobResult::Kind::Signalled ||
           kind == JobResult::Kind::Stopped;
}

// What stopped a run that Ticklane stopped.
inline constexpr const char* kStoppedByLimit = "time limit";
inline constexpr const char* kStoppedByNextStart = "next start";

// The job's last result, kept across restarts; nullptr when it never ran since the
// results were kept (the row then shows nothing).
const JobResult* LastResultOf(const std::string& description);
// The result in the list's plain words, times as the list writes them ("5:00 PM"):
// "running since 5:00 PM", "ended OK at 5:03 PM (3 min)", "ended with exit code 23 at
// 5:05 PM", "killed by signal 9 at 5:01 PM", "could not start: /usr/bin/rsync: No such
// file or directory"; with " (2 runs overlap)" when running >= 2.
std::string ResultWords(const JobResult& result);
// How long from one time to another, as the words say it: "45 s", "3 min", "2 h 5 min".
std::string DurationWords(const platform::DateTime& from, const platform::DateTime& to);
// The result as a running row says it at now: "running 0:42 of 1:00" for a run with a
// limit, else "running".
std::string RunningWords(const JobResult& result, const platform::DateTime& now);
// A bad end in brief: "exit code 1", "killed by signal 9", "could not start: ...", "stopped
// after 1:00 (time limit)"; after retries, "failed 3 times, last: exit code 1".
std::string BadEndWords(const JobResult& result);
// Whether the result is one to tell the user of (a failed start, non-zero exit, signal, a
// stop by its time limit; a stop for IfRunning=Stop is the job's own wish).
bool IsBadResult(const JobResult& result);
// The local time of the job's last start (tick, re-arm start, Run now, catch-up), kept
// across restarts; nullopt when none is on record.
std::optional<platform::DateTime> LastStartOf(const std::string& description);
// The files of the job's kept output (KeepOutput=True), newest run first; empty when none.
std::vector<std::string> OutputFilesOf(const std::string& description);

// How many runs' output a job keeps, and how much of each.
inline constexpr std::size_t kKeptOutputRuns = 5;
inline constexpr std::size_t kKeptOutputBytes = std::size_t{1} << 20;
// The line written where a run's output was cut.
inline constexpr const char* kOutputCutNote = "\n[Ticklane: output cut at 1 MB]\n";

// A new file for the output of the job's run started at when, in the job's folder of the
// output folder, made as needed; the oldest files go so that with the new one at most
// kKeptOutputRuns remain. Empty when no results file is loaded or the folder cannot be made.
std::string NewOutputFileFor(const std::string& description, const platform::DateTime& when);

// The results file beside the task file at taskFile: "Ticklane.results" in its folder.
std::string ResultsFilePathFor(const std::string& taskFile);
// The folder of kept output beside the results file at resultsFile: "Ticklane.output".
std::string OutputFolderFor(const std::string& resultsFile);

// Reads the results file at path into memory (replacing what was there), keeping only the
// records of jobs; a missing file gives none, a damaged one as much as reads. Later changes
// are written to path. Records of jobs not in the list are dropped, from the file as well.
void LoadJobResults(const std::string& path, const std::vector<std::string>& jobs);
// The path LoadJobResults last read; empty when none is loaded.
const std::string& JobResultsFile();
// Drops the records of jobs no longer in the list (renamed or deleted) and their kept
// output, and writes the file when that changed anything.
void PruneJobResults(const std::vector<std::string>& jobs);
// Forgets every record and the file path; nothing is written until the next load.
void ClearJobResults();

// Record a start, a failed start or the end of the run started at startedAt; each writes
// the file (when one is loaded) and tells the main window.
void RecordJobStarted(const std::string& description, const platform::DateTime& when);
void RecordJobStartFailed(const std::string& description, const platform::DateTime& when,
                          const std::string& reason);
// kind is Exited (code the exit code) or Signalled (code the signal), or Stopped (code the
// seconds it ran, reason what stopped it).
// attempt, retries and retryAt: as RecordJobAttempt takes them.
void RecordJobEnded(const std::string& description, const platform::DateTime& startedAt,
                    const platform::DateTime& when, JobResult::Kind kind, int code,
                    const std::string& reason = {}, int attempt = 1, int retries = 0,
                    const std::optional<platform::DateTime>& retryAt = std::nullopt);
// The job's latest result is one of a series of retries: its attempt, the retries allowed
// and the next retry's time (nullopt: none comes). Writes the file and tells the window.
void RecordJobAttempt(const std::string& description, int attempt, int retries,
                      const std::optional<platform::DateTime>& retryAt);
// A running job's result learns its limit (in memory; the window is told).
void RecordJobLimit(const std::string& description, int limitMinutes);

// The records in the file's form, and back: one line a job, as the README describes; a line
// that does not read is skipped. For the store's own use and its tests.
struct JobRecord {
    std::string description;
    JobResult result;
    std::optional<platform::DateTime> lastStart;
};
std::string FormatJobRecords(const std::vector<JobRecord>& records);
std::vector<JobRecord> ParseJobRecords(const std::string& text);
// The records of the results file at path, read without changing it or the store; none for
// a file that is missing or cannot be read.
std::vector<JobRecord> ReadJobResultsFile(const std::string& path);
