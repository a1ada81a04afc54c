// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one
// first, fails on <compare> (by way of DateTimeText.h) read before them.
#include <map>
#include <string>

#include "DateTimeText.h"

// A job that keeps failing to start is announced from the tray at most this often.
inline constexpr int kFailureAnnounceSeconds = 60;

// When each job's failed start was last announced, so that a job failing again within
// the minute (Run now pressed twice) is not announced twice.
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

private:
    std::map<std::string, DateTime> lastAnnounced_;
};
