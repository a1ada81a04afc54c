// SPDX-License-Identifier: MIT
#include "FailureNotices.h"

#include "AppSettings.h"

#include <algorithm>
#include <utility>

namespace {

// Whether the job's minute since its last announcement still runs at `now`.
bool withinMinute(const std::map<std::string, DateTime>& last, const std::string& description,
                  const DateTime& now) {
    const auto it = last.find(description);
    return it != last.end() && it->second <= now &&
           now < AddSeconds(it->second, kFailureAnnounceSeconds);
}

// The first bytes of text that fit in room, cut before a UTF-8 character, not inside it,
// with "..." to show the cut.
std::string cut(const std::string& text, std::size_t room) {
    if (text.size() <= room)
        return text;
    const std::string dots = "...";
    if (room <= dots.size())
        return std::string(room, '.');
    std::size_t length = room - dots.size();
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length) + dots;
}

} // namespace

MessageTimes& messageTimes() {
    static MessageTimes times;
    return times;
}

bool FailureNotices::shouldAnnounce(const std::string& description, const DateTime& now) const {
    if (withinMinute(lastAnnounced_, description, now))
        return false;
    // Read only once the minute allows it: a job failing at every tick reads no file.
    return CurrentAppSettings().notifyFailures;
}

void FailureNotices::announced(const std::string& description, const DateTime& now) {
    lastAnnounced_[description] = now;
}

void FailureNotices::started(const std::string& description) {
    lastAnnounced_.erase(description);
}

bool FailureNotices::hold(const std::string& description, const std::string& reason,
                          const DateTime& now, const std::string& title) {
    if (withinMinute(lastAnnounced_, description, now))
        return false;
    if (std::any_of(held_.begin(), held_.end(),
                    [&](const Held& h) { return h.description == description; }))
        return false;
    held_.push_back({description, reason, now, title});
    return held_.size() == 1 && catchUps_.empty();
}

bool FailureNotices::holdCatchUps(const std::string& text, bool tooLate) {
    if (text.empty())
        return false;
    const bool first = held_.empty() && catchUps_.empty();
    catchUps_ += (catchUps_.empty() ? "" : " ") + text;
    catchUpsTooLate_ = catchUpsTooLate_ || tooLate;
    return first;
}

std::int64_t FailureNotices::waitBeforeShowing(std::int64_t nowMs) const {
    if (!lastShownMs_ || nowMs < *lastShownMs_)
        return 0;
    return std::max<std::int64_t>(0, *lastShownMs_ + messageTimes().shownMs - nowMs);
}

std::optional<FailureMessage> FailureNotices::takeMessage(std::size_t textBytes) {
    std::vector<Held> held;
    held.swap(held_);
    std::string catchUps;
    catchUps.swap(catchUps_);
    const bool tooLate = std::exchange(catchUpsTooLate_, false);
    // The settings are read once a burst, not once a job.
    if (!held.empty() && !CurrentAppSettings().notifyFailures)
        held.clear();
    if (held.empty()) {
        if (catchUps.empty())
            return std::nullopt;
        FailureMessage message;
        message.title = "Ticklane: missed starts";
        message.text = cut(catchUps, textBytes);
        message.warning = tooLate;
        return message;
    }
    // The catch-ups follow the failures on a line of their own, in the room they leave.
    // The catch-ups follow the failures on a line of their own, with at least a third of
    // the room when they need it.
    const std::string catchUpLine = catchUps.empty() ? "" : "\n" + catchUps;
    FailureMessage message =
        failuresMessage(held, textBytes - std::min(catchUpLine.size(), textBytes / 3));
    message.text += cut(catchUpLine, textBytes - message.text.size());
    return message;
}

FailureMessage FailureNotices::failuresMessage(const std::vector<Held>& held,
                                               std::size_t textBytes) {
    FailureMessage message;
    for (const Held& h : held)
        message.jobs.emplace_back(h.description, h.when);
    if (held.size() == 1) {
        message.title = held[0].title.empty()
                            ? "Ticklane could not start \"" + held[0].description + "\""
                            : held[0].title;
        message.text = cut(held[0].reason, textBytes);
        return message;
    }
    // A burst of failed starts only says so; one holding a bad end says the jobs failed.
    const bool onlyStarts = std::all_of(held.begin(), held.end(),
                                        [](const Held& h) { return h.title.empty(); });
    message.title = onlyStarts
                        ? "Ticklane could not start " + std::to_string(held.size()) + " jobs"
                        : std::to_string(held.size()) + " Ticklane jobs failed";
    const std::size_t named = std::min(held.size(), kFailuresNamed);
    // Room is kept for the widest count the tail may need, so it is never cut off.
    const std::string widestTail = "\nand " + std::to_string(held.size()) + " more";
    const std::size_t room = textBytes > widestTail.size() ? textBytes - widestTail.size() : 0;
    for (std::size_t i = 0; i < named; ++i) {
        const std::string separator = i ? "\n" : "";
        // Each named line gets an even share of what is left, so a long reason leaves the
        // later jobs their names.
        const std::size_t left = room - std::min(room, message.text.size() + separator.size());
        message.text +=
            separator + cut(held[i].description + ": " + held[i].reason, left / (named - i));
    }
    if (named < held.size())
        message.text += "\nand " + std::to_string(held.size() - named) + " more";
    return message;
}

void FailureNotices::announced(const FailureMessage& message, std::int64_t shownAtMs) {
    for (const auto& [description, when] : message.jobs)
        lastAnnounced_[description] = when;
    lastShownMs_ = shownAtMs;
}
