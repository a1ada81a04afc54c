// SPDX-License-Identifier: MIT
#include "FailureNotices.h"

#include "modmain.h"

bool FailureNotices::shouldAnnounce(const std::string& description, const DateTime& now) const {
    const auto last = lastAnnounced_.find(description);
    if (last != lastAnnounced_.end() && last->second <= now &&
        now < AddSeconds(last->second, kFailureAnnounceSeconds))
        return false;
    // Read only once the minute allows it: a job failing at every tick reads no file.
    return ReadNotifyFailures();
}

void FailureNotices::announced(const std::string& description, const DateTime& now) {
    lastAnnounced_[description] = now;
}

void FailureNotices::started(const std::string& description) {
    lastAnnounced_.erase(description);
}
