// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one,
// fails on <compare> (by way of DateTime.h) read before them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/OwnFolder.h"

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
// The two forms a result is told in: Brief between a row's description and its next
// start, Full in its tool tip, the tray and --status.
enum class ResultForm { Brief, Full };
// The result in the list's plain words, times as the list writes them ("5:00 PM"). Full:
// "running since 5:00 PM", "started at 5:00 PM, end not seen", "ended OK at 5:03 PM (3 min)",
// "ended with exit code 23 at 5:05 PM", "killed by signal 9 at 5:01 PM", "could not start:
// /usr/bin/rsync: No such file or directory", "stopped after 1:00 (time limit)"; with
// " (2 runs overlap)" when running >= 2, and " (1 run still running)" for one that ended
// while a later one goes on. Brief: the same without times or reason: "running", "end not
// seen", "2 runs overlap", "ended OK", "exit code 23", "killed by signal 9", "could not
// start", "stopped after 1:00 (time limit)", with ", 1 running". A retry pending: Full
// "..., retry 1 of 3 at 5:01 PM", Brief "..., retry at 5:01 PM"; the retries run out: Full
// "failed 3 times, last: exit code 1 at 5:05 PM", Brief "failed 3 times". A start
// IfRunning=Skip held back: its reason, in both.
std::string ResultWords(const JobResult& result, ResultForm form = ResultForm::Full);
// The result as a row says it at now: Brief, with a run under a time limit counting its
// minutes, "running 0:42 of 1:00".
std::string ResultWordsAt(const JobResult& result, const platform::DateTime& now);
// How far a run started at started is into its time limit at now: "0:42 of 1:00".
std::string LimitProgressWords(const platform::DateTime& started, int limitMinutes,
                               const platform::DateTime& now);
// How long from one time to another, as the words say it: "45 s", "3 min", "2 h 5 min".
std::string DurationWords(const platform::DateTime& from, const platform::DateTime& to);
// Whether the result is one to tell the user of (a failed start, non-zero exit, signal, a
// stop by its time limit; a stop for IfRunning=Stop is the job's own wish).
bool IsBadResult(const JobResult& result);
// The local time of the job's last start (tick, re-arm start, Run now, catch-up), kept
// across restarts; nullopt when none is on record.
std::optional<platform::DateTime> LastStartOf(const std::string& description);
// The files of the job's kept output (KeepOutput=True), newest run first; empty when none.
std::vector<std::string> OutputFilesOf(const std::string& description);

// One kept run of a job: its output file, its start, and how it ended once that was seen.
struct KeptRun {
    std::string file;
    platform::DateTime started;
    // Exited or Signalled; nullopt while the run goes on, or when its end was not seen.
    std::optional<JobResult::Kind> ended;
    int code = 0;
};
// The job's kept runs, newest first, at most kKeptOutputRuns; a file whose name is not one
// the capture gives is left out.
std::vector<KeptRun> KeptRunsOf(const std::string& description);
// The run as its file stands now: a run shown while it went on has its file marked with its
// end once it ends, under the new name; the run as it was when its file is not found so.
KeptRun KeptRunNow(const KeptRun& run);
// The file the job's kept output holds now of the run whose file was fileAtStart when it
// started (marked with its end since, or moved with the job's folder by a rename); empty
// when it has gone to make room.
std::string KeptOutputFileNow(const std::string& description, const std::string& fileAtStart);
// Marks a run's output file with how the run ended ("..._001.exit-23.txt"), so that each
// kept run can be told by its end later, also after a restart. The capture writes on through
// its open file; a file gone (the job renamed or deleted meanwhile) is left gone.
void MarkOutputEnded(const std::string& file, JobResult::Kind kind, int code);
// A run's end in brief, as the list shows it: "ended OK", "exit code 23", "killed by
// signal 9".
std::string EndInBrief(JobResult::Kind kind, int code);
// When a run started, said from now: "5:00 PM today", "5:00 PM yesterday", "5:00 PM
// Wednesday" within the week before, else "5:00 PM on 12/20/2026".
std::string RunStartWords(const platform::DateTime& started, const platform::DateTime& now);

// How many runs' output a job keeps, and how much of each.
inline constexpr std::size_t kKeptOutputRuns = 5;
inline constexpr std::size_t kKeptOutputBytes = std::size_t{1} << 20;
// The line written where a run's output was cut.
inline constexpr const char* kOutputCutNote = "\n[Ticklane: output cut at 1 MB]\n";

// The line written where a run's output was cut because it could not be written (a full
// disk, a quota, a file size limit).
inline constexpr const char* kOutputNoRoomNote =
    "\n[Ticklane: output cut, no room left to write it]\n";

// Where a run's output is to be kept.
struct NewOutput {
    platform::OwnFolder folder; // the job's folder, held open for the start
    std::string name;           // the new file's name in it; empty when there is none
    std::string path;           // the same file by path, for the reader
    // Why the output cannot be kept, in words ("Ticklane.output is a link"); empty when it
    // can, or when no results file is loaded.
    std::string refusal;
};
// A new file name for the output of the job's run started at when, in the job's folder of
// the output folder, both made as needed; the oldest output files go so that with the new
// one at most kKeptOutputRuns remain. Only a folder of Ticklane's own is used (see
// OwnFolder), and only regular files of the user's named as output files are removed; no
// name when no results file is loaded or the folder is refused.
NewOutput NewOutputFileFor(const std::string& description, const platform::DateTime& when);

// The results file beside the task file at taskFile: "Ticklane.results" in its folder.
std::string ResultsFilePathFor(const std::string& taskFile);
// The folder of kept output beside the results file at resultsFile: "Ticklane.output".
std::string OutputFolderFor(const std::string& resultsFile);

// Reads the results file at path into memory (replacing what was there), keeping only the
// records of jobs; a missing file gives none, a damaged one as much as reads. Later changes
// are written to path. Records of jobs not in the list are dropped, from the file as well,
// and runs an earlier Ticklane left running are written as ended unseen, so that --status
// tells them as the list does.
void LoadJobResults(const std::string& path, const std::vector<std::string>& jobs);
// The path LoadJobResults last read; empty when none is loaded.
const std::string& JobResultsFile();
// Drops the records of jobs no longer in the list (renamed or deleted) and their kept
// output, and writes the file when that changed anything.
void PruneJobResults(const std::vector<std::string>& jobs);
// Forgets every record and the file path; nothing is written until the next load.
void ClearJobResults();

// The job renamed from `from` to `to` keeps its record and its kept output under the new
// name (a record `to` had is replaced), and the file is written. Nothing happens when no
// results file is loaded.
void CarryJobResults(const std::string& from, const std::string& to);

// Why the loaded results file cannot be written, as the tray and the command line tell it:
// "Ticklane.results cannot be written (Permission denied)"; empty while it can (or none is
// loaded). Found at the load and after every write; the main window is told of each change.
const std::string& JobResultsWriteFailure();
// The same for the results file at path, found without writing: whether a replacement of it
// would be refused now. For the command line.
std::string ResultsWriteRefusal(const std::string& path);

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
