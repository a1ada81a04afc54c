// SPDX-License-Identifier: MIT
// What the soak drivers share: a program folder whose jobs record their starts, the real
// timer run until a time of the clock, and the read-back of the run log, the record and
// the flags.
#pragma once

#include "platform/Timer.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <ctime>
#include <map>
#include <string>
#include <vector>

// One soak run's folder and services; ending it lets the engine go before the folder goes.
class SoakRun {
public:
    SoakRun();
    ~SoakRun();
    SoakRun(const SoakRun&) = delete;
    SoakRun& operator=(const SoakRun&) = delete;

    // The file each job appends a line to when started.
    const std::string& record() const { return record_; }
    // The folder the run log is kept in.
    const std::string& logs() const { return logs_; }

    // Writes the task file and settings that keep the run log in logs(), and makes the
    // folder the program's.
    void prepare(const std::string& taskFile);
    // Loads the task file and runs the tick timer on `timers` until the clock reads `end`;
    // false, with a line on stderr, when the task file did not load.
    bool run(QCoreApplication& app, platform::TimerService& timers, std::time_t end);
    // Adds a failure for each job whose HasRunToday, in memory or on disk, is not its
    // flag in `flags`, and one for each message shown.
    void checkFlags(const std::map<std::string, bool>& flags,
                    std::vector<std::string>& failures) const;

private:
    TempDir folder_;
    std::string record_;
    std::string logs_;
    RecordingMessageBox messages_;
};

// The starts a folder of run logs holds, by job and the minute of the entry's tick:
// "Job07 2027-11-07 01:59".
std::map<std::string, int> loggedStarts(const std::string& folder);

// How often each line stands in a file; none for a file that is not there.
std::map<std::string, int> countLines(const std::string& path);
