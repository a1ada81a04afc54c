// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one
// first, fails on <compare> (by way of DateTimeText.h) read before them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "platform/ShellNotify.h"

// A job that keeps failing to start is announced from the tray at most this often.
inline constexpr int kFailureAnnounceSeconds = 60;
// A message of several failures names this many jobs with their reasons, and counts the rest.
inline constexpr std::size_t kFailuresNamed = 3;

// How a burst is gathered and paced: the failures, bad ends and catch-ups after its first
// are collected for collectMs into its one message; and a message waits until the one
// shown before it has shown for shownMs (the tray's time-out), as a desktop that shows one
// at a time would replace that one unread. Tests make both short.
struct MessageTimes {
    int collectMs = 2000;
    int shownMs = platform::kInfoShownMs;
};
MessageTimes& messageTimes();

// One tray message for one burst (a tick, a Run now, bad ends close together): failed
// starts, bad ends, and what a resume made up or found too late.
struct FailureMessage {
    std::string title;
    std::string text;
    // The jobs it stands for, named or counted, with when each failed.
    std::vector<std::pair<std::string, DateTime>> jobs;
    // With a warning sign: anything failed or was too late. A message that only tells what
    // was made up carries the information sign.
    bool warning = true;
};

// When each job's failed start was last announced, so that a job failing again within
// the minute (Run now pressed twice) is not announced twice; and the failures of the
// burst under way, so that they go out as one message.
class FailureNotices {
public:
    // Whether a failed start of the job at `now` is to be announced: not within a minute
    // after its last announcement, nor when AppSettings.ini holds NotifyFailures=False. A
    // clock set back to before the last announcement does not silence the job.
    bool shouldAnnounce(const std::string& description, const DateTime& now) const;
    // A failed start of the job was announced at `now`.
    void announced(const std::string& description, const DateTime& now);
    // The job started: its next failure is announced at once.
    void started(const std::string& description);

    // Keeps a failed start for the burst's message, unless the job's minute since its last
    // announcement has not run out or the burst holds the job already. True when it is the
    // burst's first: the caller then arranges for takeMessage once the burst is over. A
    // title names a failure other than a failed start ("\"Backup\" failed") when it is told
    // alone.
    bool hold(const std::string& description, const std::string& reason, const DateTime& now,
              const std::string& title = {});
    // Keeps what a resume made up and found too late (CatchUpMessage's text) for the
    // burst's message; true when it is the burst's first, as for hold.
    bool holdCatchUps(const std::string& text, bool tooLate);
    // The message for what was held since the last take, which it forgets; nullopt when
    // nothing is held, or only failures while AppSettings.ini holds NotifyFailures=False.
    // The failures come first, the catch-ups after them. The text fits in textBytes bytes
    // (UTF-8 cut whole) and always counts the jobs it does not name.
    std::optional<FailureMessage> takeMessage(std::size_t textBytes);
    // Marks every job of a message shown as announced when it failed, and the message as
    // shown at shownAtMs (a steady clock's milliseconds).
    void announced(const FailureMessage& message, std::int64_t shownAtMs = 0);
    // How many milliseconds a message ready at nowMs waits for the one shown before it;
    // 0 when it may show now.
    std::int64_t waitBeforeShowing(std::int64_t nowMs) const;

private:
    std::map<std::string, DateTime> lastAnnounced_;
    struct Held {
        std::string description;
        std::string reason;
        DateTime when;
        std::string title;
    };
    static FailureMessage failuresMessage(const std::vector<Held>& held, std::size_t textBytes);
    std::vector<Held> held_;
    std::string catchUps_;
    bool catchUpsTooLate_ = false;
    std::optional<std::int64_t> lastShownMs_;
};
