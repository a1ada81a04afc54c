// SPDX-License-Identifier: MIT
#include "Fakes.h"

#include "engine/DateTimeText.h"

#include <algorithm>

// Puts test-controlled fakes behind the platform hooks and the engine's observer list, so that a
// test drives time, timers, dialogs and clicks and reads back what was asked for. Each platform
// fake hands itself to its setter on construction and passes null on destruction, not the service
// installed before, so two of one kind must not overlap. The observer subscribes and unsubscribes
// itself instead. Calls are recorded in public containers, usually before the answer is worked
// out, so refused calls show up too.
FakeClock::FakeClock(platform::DateTime start) : now_(start) {
    platform::setClock(this);
}

FakeClock::~FakeClock() {
    platform::setClock(nullptr);
}

// Moves the reading alone: the UTC offset and the milliseconds stay as last set.
void FakeClock::advance(std::int64_t seconds) {
    now_ = AddSeconds(now_, seconds);
}

RecordingMessageBox::RecordingMessageBox() {
    platform::setMessageBoxService(this);
}

RecordingMessageBox::~RecordingMessageBox() {
    platform::setMessageBoxService(nullptr);
}

// The box is recorded before whileOpen runs, so the callback finds it last in `shown`. A box shown
// from inside the callback runs whileOpen again, so such a callback has to end the nesting itself.
platform::MsgResult RecordingMessageBox::show(const std::string& text, const std::string& title,
                                              platform::MsgIcon icon,
                                              platform::MsgButtons buttons) {
    shown.push_back({text, title, icon, buttons});
    if (whileOpen)
        whileOpen();
    // Read after whileOpen, so the callback can still choose the answer; a box with only an Ok
    // button ignores it.
    return buttons == platform::MsgButtons::Ok ? platform::MsgResult::Ok : answer;
}

FakeTickCounter::FakeTickCounter(std::uint32_t start, std::uint32_t step) : now(start), step(step) {
    platform::setTickCounter(this);
}

FakeTickCounter::~FakeTickCounter() {
    platform::setTickCounter(nullptr);
}

// Returns the value from before the step: start 10 and step 5 read 10, 15, 20. The unsigned sum
// wraps past the 32-bit maximum to 0 and on.
std::uint32_t FakeTickCounter::ticks() {
    const std::uint32_t read = now;
    now += step;
    return read;
}

RecordingProcessLauncher::RecordingProcessLauncher() {
    platform::setProcessLauncher(this);
}

RecordingProcessLauncher::~RecordingProcessLauncher() {
    platform::setProcessLauncher(nullptr);
}

bool RecordingProcessLauncher::start(const std::string& commandLine, int windowStyle) {
    started.push_back({commandLine, windowStyle});
    // A failing start is already in `started`. The match is on the whole command line, so other
    // arguments make it a different one.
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
    // Ids count up from 1, so 0 can't be mistaken for a timer. A refused start leaves lastPeriodMs
    // as it was.
    if (refuse)
        return 0;
    lastPeriodMs = periodMs;
    const std::int32_t id = nextId_++;
    timers_[id] = std::move(tick);
    return id;
}

std::int32_t FakeTimerService::startOnce(std::uint32_t delayMs,
                                         std::function<void(std::int32_t)> fire) {
    if (refuse)
        return 0;
    // Draws on the same counter as the periodic timers, so an id is in one map at most and kill
    // can try both.
    const std::int32_t id = nextId_++;
    once_[id] = {delayMs, std::move(fire)};
    return id;
}

bool FakeTimerService::kill(std::int32_t id) {
    return timers_.erase(id) + once_.erase(id) != 0;
}

std::optional<std::uint32_t> FakeTimerService::onceDelayMs() const {
    if (once_.empty())
        return std::nullopt;
    // The map is ordered by id, so this is the oldest pending timer, not the one due first: after
    // waits of 500 and then 100 it gives 500.
    return once_.begin()->second.first;
}

void FakeTimerService::fireOnce() {
    if (once_.empty())
        return;
    // Copied out and erased before the call, so the callback can start the next one-shot, and
    // killing its own id returns false.
    const auto [id, timer] = *once_.begin();
    once_.erase(once_.begin());
    timer.second(id);
}

void FakeTimerService::fireAll() {
    const auto timers = timers_; // a tick may stop its own timer
    // Walks the copy: a timer killed by an earlier tick of this round still fires, and one started
    // during it waits for the next fireAll.
    for (const auto& [id, tick] : timers)
        tick(id);
}

RecordingObserver::RecordingObserver() {
    SubscribeToEngine(this);
}

RecordingObserver::~RecordingObserver() {
    UnsubscribeFromEngine(this);
}

void RecordingObserver::jobsLoaded(const std::vector<std::string_view>& descriptions) {
    events.push_back("jobsLoaded " + std::to_string(descriptions.size()));
    // Copies the views into strings, so `jobs` doesn't depend on the engine's text staying alive;
    // the previous load's list is replaced.
    jobs.assign(descriptions.begin(), descriptions.end());
    ++loads;
}

void RecordingObserver::loadFailed(const EngineNotice& notice) {
    events.push_back("loadFailed " + notice.title);
    loadFailures.push_back(notice);
}

void RecordingObserver::loadWarned(const EngineNotice& notice) {
    events.push_back("loadWarned " + notice.title);
    loadWarnings.push_back(notice);
}

void RecordingObserver::settingsNotRead(const EngineNotice& notice, bool missing) {
    events.push_back("settingsNotRead " + notice.title);
    settingsNotices.push_back(notice);
    // Stays true once a missing file was told, even if a later notice is about something else.
    settingsFileMissing = settingsFileMissing || missing;
}

void RecordingObserver::nearStartChanged(const std::string& text) {
    events.push_back("nearStartChanged " + text);
    nearStart = text;
}

void RecordingObserver::jobStarted(const std::string& description) {
    events.push_back("jobStarted " + description);
}

void RecordingObserver::jobStartFailed(const std::string& description, const std::string& reason) {
    events.push_back("jobStartFailed " + description + ": " + reason);
}

void RecordingObserver::jobResultChanged(const std::string& description, const JobResult& result) {
    events.push_back("jobResultChanged " + description);
    results.push_back({description, result});
}

void RecordingObserver::keptOutputRefused(const std::string& description,
                                          const std::string& reason) {
    events.push_back("keptOutputRefused " + description);
    outputRefusals.push_back({description, reason});
}

void RecordingObserver::tickEnded(const platform::DateTime& /*tickTime*/,
                                  const std::vector<std::int32_t>& written) {
    // Keeps just the number of entries written: two give "tickEnded 2".
    events.push_back("tickEnded " + std::to_string(written.size()));
}

void RecordingObserver::catchUpsTold(const std::string& text, bool /*tooLate*/) {
    events.push_back("catchUpsTold");
    catchUpMessages.push_back(text);
}

void RecordingObserver::resultsWriteChanged(const std::string& failure) {
    events.push_back("resultsWriteChanged " + failure);
    resultsFailures.push_back(failure);
}

void RecordingObserver::runControlTold(const std::string& description, const std::string& title,
                                       const std::string& text) {
    events.push_back("runControlTold " + description);
    controlTold.push_back(title + ": " + text);
}

FakeTray::FakeTray() {
    platform::setTrayService(this);
}

FakeTray::~FakeTray() {
    platform::setTrayService(nullptr);
}

bool FakeTray::notify(std::uint32_t message, const platform::NotifyIconData& data) {
    // Recorded ahead of any check, so refused and unknown messages count as calls too.
    calls.push_back(message);
    const auto key = std::make_pair(data.owner, data.id);
    const bool exists = icons.count(key) != 0;
    switch (message) {
    case platform::NIM_ADD:
        // A second add under the same owner and id fails and leaves the first icon untouched.
        // Refusing a null owner matters because mouse calls through that pointer.
        if (exists || !data.owner)
            return false;
        icons[key] = data.tip;
        pictures[key] = data.icon;
        callbacks_[key] = data.callbackMessage;
        return true;
    case platform::NIM_MODIFY:
        // Only the parts flagged in data change; the callback message stays the one given at
        // NIM_ADD.
        if (exists && (data.flags & platform::NIF_TIP))
            icons[key] = data.tip;
        if (exists && (data.flags & platform::NIF_ICON))
            pictures[key] = data.icon;
        if (exists && (data.flags & platform::NIF_INFO))
            messages.push_back({data.infoTitle, data.info, data.infoFlags});
        return exists;
    case platform::NIM_DELETE:
        icons.erase(key);
        pictures.erase(key);
        callbacks_.erase(key);
        return exists;
    default:
        return false;
    }
}

void FakeTray::mouse(std::uint32_t mouseMessage) {
    const auto shown = callbacks_; // a click may remove the icon
    // An icon removed by an earlier click of this round still gets its event from the copy, so its
    // owner must outlive the loop.
    for (const auto& [key, callback] : shown)
        key.first->notifyIconEvent(callback, mouseMessage);
}

FakeFolderPicker::FakeFolderPicker() {
    platform::setFolderPickerService(this);
}

FakeFolderPicker::~FakeFolderPicker() {
    platform::setFolderPickerService(nullptr);
}

std::string FakeFolderPicker::pickFolderIn(QWidget* owner, const std::string& prompt,
                                           const std::string& startFolder) {
    startFolders.push_back(startFolder);
    // Goes through pickFolder so that both entry points share one queue of answers and record
    // prompt and owner.
    return pickFolder(owner, prompt);
}

std::string FakeFolderPicker::pickFolder(QWidget* owner, const std::string& prompt) {
    prompts.push_back(prompt);
    owners.push_back(owner);
    if (answers.empty())
        return {};
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
}
