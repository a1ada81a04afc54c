// SPDX-License-Identifier: MIT
#pragma once

#include <string>

struct JobResult;

// What the task engine needs of the main window: its job list, its start command, its
// log check box and its next-item label. The window registers itself; without one these calls do
// nothing.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual void clearJobList() = 0;
    virtual void addJob(const std::string& description) = 0;
    // The jobs added since clearJobList are all there.
    virtual void jobListFilled() {}
    virtual void disableStart() = 0;
    virtual void disableCreateLog() = 0;
    virtual void setNextItemText(const std::string& text) = 0;
    // A job's program was started (by the tick or by Run now).
    virtual void jobStarted(const std::string& /*description*/) {}
    // A job's program could not be started; reason says why, such as
    // "/usr/bin/rsync: No such file or directory".
    virtual void jobStartFailed(const std::string& /*description*/, const std::string& /*reason*/) {
    }
    // A job's last result changed: it started, ended, or could not start. `result` is the
    // new LastResultOf(description). Called on the event thread.
    virtual void jobResultChanged(const std::string& /*description*/, const JobResult& /*result*/) {
    }
    // A start of a job with KeepOutput found its output folder refused, for the reason
    // given ("Ticklane.output is a link"), so the output went where it would without the
    // key; an empty reason: the output is kept. Told at every such start.
    virtual void keptOutputRefused(const std::string& /*description*/,
                                   const std::string& /*reason*/) {}
    // A tick has visited every job.
    virtual void tickEnded() {}
    // Minutes went by unticked and jobs with CatchUp missed their times: `text` tells in one
    // message what is made up and what was too late (CatchUpMessage); tooLate when any was.
    virtual void catchUpsTold(const std::string& /*text*/, bool /*tooLate*/) {}
    // The results file could not be written, or can be again: `failure` is the new
    // JobResultsWriteFailure(), empty when writes go through again.
    virtual void resultsWriteChanged(const std::string& /*failure*/) {}
    // A start met a run of its job still going on and IfRunning held it back or stopped that
    // run: told once, under a title such as "\"Backup\" skipped".
    virtual void runControlTold(const std::string& /*description*/, const std::string& /*title*/,
                                const std::string& /*text*/) {}
};

// The registered main window, or nullptr.
MainWindowLink* mainWindow();
// Registers the main window (nullptr when it goes away).
void setMainWindow(MainWindowLink* window);
