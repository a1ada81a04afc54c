// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JobResult;
namespace platform {
struct DateTime;
}

// Words the engine has for the user about the task file: why a load failed, or what a
// load that went through found wrong (a write cut off). Each observer tells them its own
// way; without one they go to standard error.
struct EngineNotice {
    enum class Weight { Warning, Error };
    std::string title; // "File not found"
    std::string text;  // lines broken with CR LF
    Weight weight = Weight::Warning;
};

// What happens in the task engine, as it happens: the jobs loaded, started and ended, the
// results and catch-ups, the tick. The engine tells every observer subscribed, in the
// order they subscribed, on the event thread; each decides what it shows. Every event
// does nothing unless the observer takes it up.
class EngineObserver {
public:
    virtual ~EngineObserver() = default;

    // The jobs in memory are these, in file order (a load, the editor's save, an outside
    // edit); none when the task file holds no job. The names are the task file's own, valid
    // while the event is told: an observer that keeps them copies them.
    virtual void jobsLoaded(const std::vector<std::string_view>& /*descriptions*/) {}
    // A load of the task file failed: the jobs in memory stay as they were.
    virtual void loadFailed(const EngineNotice& /*notice*/) {}
    // The task file loaded, but the load found something the user must look at.
    virtual void loadWarned(const EngineNotice& /*notice*/) {}
    // AppSettings.ini did not read, for the reason the notice gives; missing when the file is
    // not there at all, so that no run log can be kept.
    virtual void settingsNotRead(const EngineNotice& /*notice*/, bool /*missing*/) {}
    // A job starts within minutes: `text` names it and how soon ("\"Backup\"\r\n  in about
    // 4 minutes."); empty once none is that near.
    virtual void nearStartChanged(const std::string& /*text*/) {}
    // A job's program was started (by the tick or by Run now).
    virtual void jobStarted(const std::string& /*description*/) {}
    // A job's program could not be started and no retry follows; reason says why, such as
    // "/usr/bin/rsync: No such file or directory".
    virtual void jobStartFailed(const std::string& /*description*/, const std::string& /*reason*/) {
    }
    // A job's last result changed: it started, ended (exited, killed, stopped: the end of a
    // run is told so), could not start, or its retry came or went. `result` is the new
    // LastResultOf(description).
    virtual void jobResultChanged(const std::string& /*description*/, const JobResult& /*result*/) {
    }
    // A start of a job with KeepOutput found its output folder refused, for the reason
    // given ("Ticklane.output is a link"), so the output went where it would without the
    // key; an empty reason: the output is kept. Told at every such start.
    virtual void keptOutputRefused(const std::string& /*description*/,
                                   const std::string& /*reason*/) {}
    // A tick of tickTime has visited every job; `written` holds the positions (from 1) in
    // the task file of the jobs it changed: those whose flag it wrote and those whose
    // catch-up it queued, the only ones whose next start a tick moves.
    virtual void tickEnded(const platform::DateTime& /*tickTime*/,
                           const std::vector<std::int32_t>& /*written*/) {}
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

// Adds an observer (once); it is told until it is taken away again, which it must be
// before it goes.
void SubscribeToEngine(EngineObserver* observer);
void UnsubscribeFromEngine(EngineObserver* observer);

// Tells every observer subscribed of one event: `tell` is called with each. An observer
// taken away meanwhile (one that closes on what it is told) is not told.
template <class Tell> void TellObservers(Tell&& tell);

// A notice of the task file told to every observer, or written to standard error when
// none is subscribed (a program without a window).
void TellLoadFailed(const EngineNotice& notice);
void TellLoadWarned(const EngineNotice& notice);
// The same for AppSettings.ini that did not read (EngineObserver::settingsNotRead).
void TellSettingsNotRead(const EngineNotice& notice, bool missing);

namespace engine_observers {
// The observers in the order they subscribed.
const std::vector<EngineObserver*>& subscribed();
bool stillSubscribed(const EngineObserver* observer);
} // namespace engine_observers

template <class Tell> void TellObservers(Tell&& tell) {
    // A copy: an observer may subscribe or go while it is told.
    const std::vector<EngineObserver*> observers = engine_observers::subscribed();
    for (EngineObserver* observer : observers)
        if (engine_observers::stillSubscribed(observer))
            tell(*observer);
}
