// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
struct DateTime;
}

// The id of the running tick timer; 0 when none was created.
extern std::int32_t gTimerId;

// Starts the 25-second tick timer and stores its id in gTimerId. While it runs, a job due
// in a minute whose start the period's next tick would miss gets one tick more, at that
// minute's start, so that it starts within a second of its minute.
void StartTickTimer();
// Sets the period later StartTickTimer calls ask for; 0 gives back the 25 seconds. Lets a
// test of the real timer take a second instead of a whole period.
void SetTickPeriodMs(std::uint32_t periodMs);
// Stops the tick timer when one runs; harmless otherwise.
void StopTickTimer();
// Plans that extra tick anew from the clock, as every tick does at its end: run when the
// clock was set back or forward or the machine woke up. Nothing while the timer is stopped.
void PlanExtraTick();
// The user stopped the timer (End Timer, the last job gone): no start comes until
// StartTickTimer, so the pending retries are dropped, their records saying that none comes,
// and a bad end meanwhile (a Run now) is not retried. Runs going on keep their limits.
void DropRetries();
// One tick: starts the jobs that are due, marks them, re-arms those shortly before their
// time and keeps the next-item text up to date. After the clocks go forward it does, once,
// what the skipped minutes would have done; after they go back it does not repeat what it
// did in the minutes they repeat; and it never starts a job twice in one minute of one
// task file, reloaded or not. Its arguments are ignored.
void TickProc(void* window, std::uint32_t message, std::intptr_t timerId, std::uint32_t systemTime);

// Forgets what the ticks of this process saw, as a new start of Ticklane would: the
// previous tick, the missed times waiting to be made up and the words of those told.
void ForgetTickHistory();

// The local time the latest tick read, at its start; the main window words its next starts
// from it at the tick's end, so a tick reads the clock once.
const platform::DateTime& LastTickTime();

// Why each job's kept output is refused (its output folder, at the job's latest start with
// KeepOutput: "Ticklane.output is a link"), by description; a job whose output is kept is
// not in it.
const std::map<std::string, std::string>& KeptOutputRefusals();

// The missed time of the job's catch-up found and waiting for its tick (one a tick); nullopt
// when none waits.
std::optional<platform::DateTime> QueuedCatchUpOf(const std::string& description);

// What a command line that does not split (a quote not closed, a "\" at its end) is told
// as, by --check and for each start it makes fail.
extern const char* const kUnsplitCommandLine;
// What a start of a job whose CommandLine is missing or empty is told as, and of one whose
// command line names no program (blanks, `""`), in the words of --check.
extern const char* const kNoCommandLine;
extern const char* const kNoProgram;
// Why a start of the command line failed with the system's error, as the row, the tray and
// the results tell it: "/usr/bin/rsync: No such file or directory", kUnsplitCommandLine,
// kNoCommandLine or kNoProgram.
std::string StartFailureReason(const std::string& commandLine, int error);

// Starts the job of that description at once, as its due minute would: the same start, a
// run-log entry when logging is on, and HasRunToday left as it is, so its scheduled start
// still comes. Returns false when no job has that description or its start failed.
bool RunJobNow(const std::string& description);
