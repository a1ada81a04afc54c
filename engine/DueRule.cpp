// SPDX-License-Identifier: MIT
#include "DueRule.h"

#include "Flag.h"

#include <exception>

namespace {

// Weighs a job's times on two days against the current minute and its flag, and answers start,
// re-arm or nothing. The RunFlagOf overloads supply the flag for DueStepOf, which looks at today's
// time before tomorrow's. It only returns the decision; carrying it out is left to the caller.
DueStep rearmed(RunFlag flag, int minutesAhead) {
    if (flag != RunFlag::Set)
        return {};
    return {DueStep::Action::Rearm, minutesAhead};
}

} // namespace

IniItem* FindEntry(iniSection& job, const std::string& key) {
    return job.Find(key);
}

RunFlag RunFlagOf(const std::string* text) {
    if (!text)
        return RunFlag::Missing;
    return ReadFlag(*text) == false ? RunFlag::False : RunFlag::Set;
}

RunFlag RunFlagOf(const std::optional<std::string_view>& text) {
    if (!text)
        return RunFlag::Missing;
    return ReadFlag(*text) == false ? RunFlag::False : RunFlag::Set;
}

RunFlag RunFlagOf(const EntryText* text) {
    if (!text)
        return RunFlag::Missing;
    return ReadFlag(*text) == false ? RunFlag::False : RunFlag::Set;
}

DueStep DueStepOf(const std::optional<DateTime>& today, const std::optional<DateTime>& tomorrow,
                  const DateTime& now, RunFlag flag) {
    if (today) {
        // Negative while the time is still ahead: a 17:00 job at 16:57 gives -3, so a set flag
        // yields Rearm with 3 minutes.
        const int difference = MinuteDifference(*today, now);
        // A job due in this very minute is not re-armed for tomorrow, or the next tick of the
        // minute would start it again.
        if (difference == 0)
            return flag == RunFlag::False ? DueStep{DueStep::Action::Start, 0} : DueStep{};
        if (difference >= -kRearmMinutes && difference <= -1)
            if (const DueStep step = rearmed(flag, -difference);
                step.action != DueStep::Action::None)
                return step;
    }
    if (tomorrow) {
        // The added day bridges midnight: at 23:58 with tomorrow's time 00:01, 1440 + (1 - 1438)
        // gives 3.
        const int ahead = kMinutesPerDay + MinuteDifference(now, *tomorrow);
        if (ahead >= 1 && ahead <= kRearmMinutes)
            return rearmed(flag, ahead);
    }
    return {};
}
