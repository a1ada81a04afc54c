// SPDX-License-Identifier: MIT
#pragma once

#include "engine/EngineObserver.h"
#include "engine/JobResults.h"
#include "platform/Clock.h"
#include "platform/FolderPicker.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLauncher.h"
#include "platform/ShellNotify.h"
#include "platform/TickCount.h"
#include "platform/Timer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A clock that stands where the test puts it. Installs itself while it lives.
class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(platform::DateTime start = {2026, 12, 21, 12, 0, 0});
    ~FakeClock() override;
    platform::DateTime now() const override { return now_; }
    platform::LocalTime local() const override { return {now_, utcOffset_, millisecond_}; }
    void set(platform::DateTime value, int millisecond = 0) {
        now_ = value;
        millisecond_ = millisecond;
    }
    // The zone's offset from UTC in seconds; 0 until set. A test that crosses a change of
    // the clocks sets the reading and the offset together.
    void setOffset(int utcOffset) { utcOffset_ = utcOffset; }
    // Moves the clock by a number of seconds, across days and months as needed.
    void advance(std::int64_t seconds);

private:
    platform::DateTime now_;
    int utcOffset_ = 0;
    int millisecond_ = 0;
};

// A message box that records what it was asked to show and answers for the user.
// Installs itself while it lives.
class RecordingMessageBox final : public platform::MessageBoxService {
public:
    struct Shown {
        std::string text;
        std::string title;
        platform::MsgIcon icon;
        platform::MsgButtons buttons;
    };
    RecordingMessageBox();
    ~RecordingMessageBox() override;
    platform::MsgResult show(const std::string& text, const std::string& title,
                             platform::MsgIcon icon, platform::MsgButtons buttons) override;

    std::vector<Shown> shown;
    platform::MsgResult answer = platform::MsgResult::Ok; // answer for Yes/No boxes
    // Runs while a box is open, as a tick or a reload may run inside a real one.
    std::function<void()> whileOpen;
};

// A process launcher that records each start and succeeds unless told otherwise.
// Installs itself while it lives.
class RecordingProcessLauncher final : public platform::ProcessLauncher {
public:
    struct Started {
        std::string commandLine;
        int windowStyle;
    };
    RecordingProcessLauncher();
    ~RecordingProcessLauncher() override;
    bool start(const std::string& commandLine, int windowStyle) override;

    std::vector<Started> started;
    // Command lines whose start fails; an empty command line always fails.
    std::vector<std::string> failing;
};

// Timers that fire only when the test says so. Installs itself while it lives.
class FakeTimerService final : public platform::TimerService {
public:
    FakeTimerService();
    ~FakeTimerService() override;
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override;
    std::int32_t startOnce(std::uint32_t delayMs, std::function<void(std::int32_t)> fire) override;
    bool kill(std::int32_t id) override;

    // Fires every running periodic timer once.
    void fireAll();
    // The wait of the one-shot timer pending, if one is; fires it (it is gone then).
    std::optional<std::uint32_t> onceDelayMs() const;
    void fireOnce();
    std::size_t onceCount() const { return once_.size(); }
    bool running(std::int32_t id) const { return timers_.count(id) != 0; }
    std::size_t runningCount() const { return timers_.size(); }
    std::uint32_t lastPeriodMs = 0;
    bool refuse = false; // answer 0, as a platform that cannot make a timer

private:
    std::map<std::int32_t, std::function<void(std::int32_t)>> timers_;
    std::map<std::int32_t, std::pair<std::uint32_t, std::function<void(std::int32_t)>>> once_;
    std::int32_t nextId_ = 1;
};

// A millisecond counter that moves by `step` at every read, so a busy wait on it ends
// after a known number of reads. Installs itself while it lives.
class FakeTickCounter final : public platform::TickCounter {
public:
    explicit FakeTickCounter(std::uint32_t start = 0, std::uint32_t step = 1);
    ~FakeTickCounter() override;
    std::uint32_t ticks() override;

    std::uint32_t now;
    std::uint32_t step;
};

// An observer of the engine that records what it is told; no widget. Subscribes itself
// while it lives.
class RecordingObserver final : public EngineObserver {
public:
    RecordingObserver();
    ~RecordingObserver() override;
    void jobsLoaded(const std::vector<std::string_view>& descriptions) override;
    void loadFailed(const EngineNotice& notice) override;
    void loadWarned(const EngineNotice& notice) override;
    void settingsNotRead(const EngineNotice& notice, bool missing) override;
    void nearStartChanged(const std::string& text) override;
    void jobStarted(const std::string& description) override;
    void jobStartFailed(const std::string& description, const std::string& reason) override;
    void jobResultChanged(const std::string& description, const JobResult& result) override;
    void keptOutputRefused(const std::string& description, const std::string& reason) override;
    void tickEnded(const platform::DateTime& tickTime,
                   const std::vector<std::int32_t>& written) override;
    void catchUpsTold(const std::string& text, bool tooLate) override;
    void resultsWriteChanged(const std::string& failure) override;
    void runControlTold(const std::string& description, const std::string& title,
                        const std::string& text) override;

    // Every event in order, named with its subject: "jobsLoaded 3", "jobStarted Backup".
    std::vector<std::string> events;
    // The jobs of the latest jobsLoaded, and how many were told.
    std::vector<std::string> jobs;
    int loads = 0;
    std::vector<EngineNotice> loadFailures;
    std::vector<EngineNotice> loadWarnings;
    bool settingsFileMissing = false;
    std::vector<EngineNotice> settingsNotices; // each settingsNotRead, in order
    std::string nearStart; // the latest nearStartChanged
    // Every result told, in order.
    std::vector<std::pair<std::string, JobResult>> results;
    std::vector<std::string> catchUpMessages;
    std::vector<std::string> controlTold; // "title: text" of each told
    // Each start with KeepOutput: the job and why its output folder was refused ("": kept).
    std::vector<std::pair<std::string, std::string>> outputRefusals;
    // Each change told of whether the results file can be written, in order.
    std::vector<std::string> resultsFailures;
};

// A notification area that keeps its icons in memory and lets the test click them.
// Installs itself while it lives.
class FakeTray final : public platform::TrayService {
public:
    FakeTray();
    ~FakeTray() override;
    bool notify(std::uint32_t message, const platform::NotifyIconData& data) override;
    bool available() const override { return hasTray; }

    // The tip of each icon shown, by owner and id.
    std::map<std::pair<platform::NotifyOwner*, std::uint32_t>, std::string> icons;
    // The icon resource each icon shows, by owner and id.
    std::map<std::pair<platform::NotifyOwner*, std::uint32_t>, int> pictures;
    std::vector<std::uint32_t> calls; // every message asked for, in order
    struct Message {
        std::string title;
        std::string text;
        std::uint32_t icon; // NIIF_WARNING, NIIF_INFO, ...
    };
    std::vector<Message> messages; // shown from an icon (NIF_INFO), in order
    bool hasTray = true;           // false: a desktop without a notification area
    // Sends a mouse message to the owner of every icon shown, as a click on it would.
    void mouse(std::uint32_t mouseMessage);

private:
    std::map<std::pair<platform::NotifyOwner*, std::uint32_t>, std::uint32_t> callbacks_;
};

// A folder picker that answers for the user: each call takes the next answer ("" is a
// cancel); without one left it cancels. Installs itself while it lives.
class FakeFolderPicker final : public platform::FolderPickerService {
public:
    FakeFolderPicker();
    ~FakeFolderPicker() override;
    std::string pickFolder(QWidget* owner, const std::string& prompt) override;
    std::string pickFolderIn(QWidget* owner, const std::string& prompt,
                             const std::string& startFolder) override;

    std::deque<std::string> answers;
    std::vector<std::string> startFolders; // of the calls that named one
    std::vector<std::string> prompts;
    std::vector<QWidget*> owners;
};
