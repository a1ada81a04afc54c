// SPDX-License-Identifier: MIT
#include "Fakes.h"

#include "engine/DateTimeText.h"

#include <algorithm>

FakeClock::FakeClock(platform::DateTime start) : now_(start) {
    platform::setClock(this);
}

FakeClock::~FakeClock() {
    platform::setClock(nullptr);
}

platform::DateTime FakeClock::after(std::int64_t seconds) const {
    return AddSeconds(now_, seconds);
}

void FakeClock::advance(std::int64_t seconds) {
    now_ = AddSeconds(now_, seconds);
}

RecordingMessageBox::RecordingMessageBox() {
    platform::setMessageBoxService(this);
}

RecordingMessageBox::~RecordingMessageBox() {
    platform::setMessageBoxService(nullptr);
}

platform::MsgResult RecordingMessageBox::show(const std::string& text, const std::string& title,
                                              platform::MsgIcon icon,
                                              platform::MsgButtons buttons) {
    shown.push_back({text, title, icon, buttons});
    return buttons == platform::MsgButtons::Ok ? platform::MsgResult::Ok : answer;
}

RecordingProcessLauncher::RecordingProcessLauncher() {
    platform::setProcessLauncher(this);
}

RecordingProcessLauncher::~RecordingProcessLauncher() {
    platform::setProcessLauncher(nullptr);
}

bool RecordingProcessLauncher::start(const std::string& commandLine, int windowStyle) {
    started.push_back({commandLine, windowStyle});
    return !commandLine.empty() &&
           std::find(failing.begin(), failing.end(), commandLine) == failing.end();
}

FakeTimerService::FakeTimerService() {
    platform::setTimerService(this);
}

FakeTimerService::~FakeTimerService() {
    platform::setTimerService(nullptr);
}

std::int32_t FakeTimerService::start(std::uint32_t periodMs,
                                     std::function<void(std::int32_t)> tick) {
    if (refuse)
        return 0;
    lastPeriodMs = periodMs;
    const std::int32_t id = nextId_++;
    timers_[id] = std::move(tick);
    return id;
}

bool FakeTimerService::kill(std::int32_t id) {
    return timers_.erase(id) != 0;
}

void FakeTimerService::fireAll() {
    const auto timers = timers_; // a tick may stop its own timer
    for (const auto& [id, tick] : timers)
        tick(id);
}

FakeMainWindow::FakeMainWindow() {
    setMainWindow(this);
}

FakeMainWindow::~FakeMainWindow() {
    setMainWindow(nullptr);
}
