// SPDX-License-Identifier: MIT
#include "CatchUp.h"
#include "JobState.h"

#include "DueRule.h"
#include "NextStart.h"
#include "profile/iniSection.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>

namespace {

// Today and the seven days before it: the same weekday a week ago is the furthest a
// latest missed time can lie.
constexpr int kDaysBack = 7;

// The job's time on the date of `day`.
DateTime on(DateTime day, const DateTime& time) {
    day.hour = time.hour;
    day.minute = time.minute;
    // Seconds go to zero because the result is compared with MinuteOf values; a leftover second
    // would put a time in the current minute after that minute.
    day.second = 0;
    return day;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string MissedTimeText(const DateTime& missed, const DateTime& now) {
    const std::string time = FormatShortTime(missed);
    // The date decides, not the distance: 11:50 PM told at 12:05 AM already gets its weekday.
    if (SameDate(missed, now))
        return time;
    return ShortWeekday(missed) + " " + time;
}

CatchUpLimit ReadCatchUp(const std::string* value) {
    if (!value || value->empty())
        return {};
    const std::string& text = *value;
    const std::size_t colon = text.find(':');
    // The colon test comes first and rules out npos, so the size sum and text.begin() + colon stay
    // in range. "2:00" has its colon at 1 and size 4, "12:30" at 2 and size 5; "2:5" fails on
    // size, and " 2:00" fails on its leading space.
    const bool shaped = (colon == 1 || colon == 2) && text.size() == colon + 3 &&
                        std::all_of(text.begin(), text.begin() + colon, digit) &&
                        digit(text[colon + 1]) && digit(text[colon + 2]);
    if (!shaped)
        return {CatchUpLimit::State::Unreadable, 0};
    // Each part is one or two digits by now, so std::stoi can neither throw nor overflow.
    const int hours = std::stoi(text.substr(0, colon));
    const int minutes = std::stoi(text.substr(colon + 1));
    // The shape alone lets "24:00" and "1:75" through; the ranges stop them here.
    if (hours > 23 || minutes > 59)
        return {CatchUpLimit::State::Unreadable, 0};
    return {CatchUpLimit::State::Limit, hours * 60 + minutes};
}

CatchUpLimit ReadCatchUp(const EntryText* value) {
    // A null entry must be caught before the copy below dereferences it; an entry that is there
    // but empty comes out as Never through the string overload.
    if (!value)
        return {};
    const std::string text = *value;
    return ReadCatchUp(&text);
}

CatchUpLimit CatchUpLimitOf(const JobFields& job) {
    const auto& value = job[JobKey::CatchUp];
    if (!value)
        return {};
    const std::string text(*value);
    return ReadCatchUp(&text);
}

std::string CatchUpLimitText(int minutes) {
    // The remainder is padded to two digits, so 125 gives "2:05", which ReadCatchUp reads back as
    // 125.
    const int rest = minutes % 60;
    return std::to_string(minutes / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

bool RegularStartNear(const WeekTimes& times, const DateTime& now) {
    const DateTime minute = MinuteOf(now);
    const std::size_t weekday = WeekdayIndex(now);
    // Tomorrow is looked at too, because the window can cross midnight: at 11:58 PM a job set for
    // 12:01 AM tomorrow is 3 minutes ahead.
    for (std::size_t ahead = 0; ahead <= 1; ++ahead) {
        const auto& time = times[(weekday + ahead) % 7];
        if (!time)
            continue;
        const DateTime day = AddSeconds(minute, static_cast<std::int64_t>(ahead) * kSecondsPerDay);
        const std::int64_t minutesAhead = SecondsBetween(minute, on(day, *time)) / 60;
        // Zero counts as near, which covers a time in the current minute. A time earlier today
        // comes out negative and is passed over.
        if (minutesAhead >= 0 && minutesAhead <= kRearmMinutes)
            return true;
    }
    return false;
}

CatchUpStep CatchUpOf(const WeekTimes& times, int limitMinutes,
                      const std::optional<DateTime>& lastStart,
                      const std::optional<DateTime>& previousTick, const DateTime& now) {
    // This comes before the search, so a regular start about to happen keeps the job from starting
    // twice within minutes.
    if (RegularStartNear(times, now))
        return {};
    const DateTime minute = MinuteOf(now);
    const std::size_t weekday = WeekdayIndex(now);
    std::optional<DateTime> latest;
    // The walk goes backwards and stops at the first time found, so the latest missed time wins.
    // Step 7 matters for a job with a single weekly time later today: step 0 finds it still ahead,
    // and step 7 finds last week's.
    for (int back = 0; back <= kDaysBack && !latest; ++back) {
        // The added 14 keeps the unsigned index from wrapping below zero: weekday 0 with back 7
        // gives 7, which is weekday 0 again.
        const auto& time = times[(weekday + 7 * 2 - back) % 7];
        if (!time)
            continue;
        const DateTime at = on(AddSeconds(minute, -std::int64_t{back} * kSecondsPerDay), *time);
        if (at < minute)
            latest = at;
    }
    if (!latest)
        return {};
    // A time the tick saw was the regular rule's; a start at or after it stands for it.
    if (previousTick && *latest <= MinuteOf(*previousTick))
        return {};
    // The start is cut to its minute first, so one at 8:30:20 covers the 8:30 time.
    if (lastStart && MinuteOf(*lastStart) >= *latest)
        return {};
    // Both ends have zero seconds, so the division is exact: 8:30 missed at 9:02 is 32 minutes
    // late, a Start under 2:00 but beyond a limit of 0:30.
    const CatchUpStep::Action action =
        LateCatchUpAction(SecondsBetween(*latest, minute) / 60, limitMinutes, lastStart);
    if (action == CatchUpStep::Action::None)
        return {};
    return {action, *latest};
}

CatchUpStep::Action LateCatchUpAction(std::int64_t lateMinutes, int limitMinutes,
                                      const std::optional<DateTime>& lastStart) {
    // The limit itself still counts: 120 minutes late under 2:00 starts, 121 does not.
    if (lateMinutes <= limitMinutes)
        return CatchUpStep::Action::Start;
    return lastStart ? CatchUpStep::Action::TooLate : CatchUpStep::Action::None;
}

CatchUpHold CatchUpHoldOf(RunFlag flag, const std::optional<DateTime>& lastStart,
                          bool resultsWritable) {
    // The flag is tested before the results file, so when both hold, FlagWithoutRecord is the
    // answer, and PendingCatchUpWords then says nothing.
    if (flag == RunFlag::Set && !lastStart)
        return CatchUpHold::FlagWithoutRecord;
    return resultsWritable ? CatchUpHold::None : CatchUpHold::ResultsUnwritable;
}

CatchUpCall MayCatchUp(const JobFields& job, const CatchUpAsk& ask, const DateTime& now) {
    const CatchUpLimit limit = CatchUpLimitOf(job);
    const auto& flag = job[JobKey::HasRunToday];
    if (limit.state != CatchUpLimit::State::Limit || !flag)
        return {};
    const WeekTimes times = WeekTimesOf(job);
    CatchUpCall call;
    call.limitMinutes = limit.minutes;
    // A waiting time must not go through CatchUpOf: it lies before the minute of the tick that
    // found it, so with that tick as previousTick it would be dismissed as seen.
    if (ask.missed) {
        // Its own time comes within minutes and stands for the missed one, or a start since
        // does.
        if (RegularStartNear(times, now) ||
            (ask.lastStart && MinuteOf(*ask.lastStart) >= *ask.missed))
            return {};
        call.missed = *ask.missed;
        // The lateness is measured anew at each ask, so waiting can turn a Start into TooLate:
        // 8:30 under a limit of 0:30 starts at 9:00 but not at 9:01.
        call.action = LateCatchUpAction(SecondsBetween(*ask.missed, MinuteOf(now)) / 60,
                                        limit.minutes, ask.lastStart);
    } else {
        const CatchUpStep step =
            CatchUpOf(times, limit.minutes, ask.lastStart, ask.previousTick, now);
        call.action = step.action;
        call.missed = step.missed;
    }
    // The action stays Start even when a hold is set, so a caller has to look at both before
    // starting the job.
    if (call.action == CatchUpStep::Action::Start) {
        call.hold = CatchUpHoldOf(RunFlagOf(flag), ask.lastStart, ask.resultsWritable);
    }
    return call;
}

std::string PendingCatchUpWords(const JobFields& job, const std::optional<DateTime>& lastStart,
                                const DateTime& now, bool resultsWritable, bool* startsNow) {
    if (startsNow)
        *startsNow = false;
    // With no previous tick and no waiting time given, the whole week back is searched, and only
    // the last start can cover a time found there.
    const CatchUpCall call = MayCatchUp(job, {lastStart, std::nullopt, resultsWritable, {}}, now);
    if (call.action == CatchUpStep::Action::Start) {
        switch (call.hold) {
        case CatchUpHold::None:
            if (startsNow)
                *startsNow = true;
            return CatchUpForWords(call.missed, now);
        case CatchUpHold::FlagWithoutRecord:
            return {};
        case CatchUpHold::ResultsUnwritable:
            return "missed " + MissedTimeText(call.missed, now) + ", " + kNotMadeUpWords;
        }
    }
    if (call.action == CatchUpStep::Action::TooLate)
        return "missed " + MissedTimeText(call.missed, now) + ", too late (limit " +
               CatchUpLimitText(call.limitMinutes) + ")";
    return {};
}

NextStart NextStartAt(const DateTime& at, const DateTime& now) {
    const DateTime minute = MinuteOf(at);
    // Whole minutes are compared, so from 9:02:50 to 9:03:10 counts as 1 minute; a time already
    // past gives a negative count.
    return {minute,
            SecondsBetween(MinuteOf(now), minute) / 60,
            ShortWeekday(at) + " " + FormatShortTime(at),
            {}};
}

NextStart CatchUpStartAt(const DateTime& now) {
    return NextStartAt(now, now);
}

CatchUpRecord::Entry* CatchUpRecord::find(const std::string& description) {
    // Entries are stored under folded names, so descriptions that differ only in ASCII case share
    // one. The pointer returned holds only until entries_ next grows or shrinks.
    const std::string key = platform::foldedAscii(description);
    for (auto& [name, entry] : entries_)
        if (name == key)
            return &entry;
    return nullptr;
}

const CatchUpRecord::Entry* CatchUpRecord::find(const std::string& description) const {
    // Casting const away is sound as the other overload changes nothing, and the pointer goes back
    // out as const.
    return const_cast<CatchUpRecord*>(this)->find(description);
}

void CatchUpRecord::madeUp(const std::string& description, const DateTime& missed,
                           const DateTime& started) {
    // The whole entry is replaced, so a limit or held mark left by an earlier miss cannot colour
    // the new words.
    if (Entry* entry = find(description))
        *entry = {missed, started, std::nullopt};
    else
        entries_.push_back({platform::foldedAscii(description), {missed, started, std::nullopt}});
}

void CatchUpRecord::notMadeUp(const std::string& description, const DateTime& missed,
                              const DateTime& now) {
    const Entry held{missed, now, std::nullopt, true};
    if (Entry* entry = find(description))
        *entry = held;
    else
        entries_.push_back({platform::foldedAscii(description), held});
}

void CatchUpRecord::tooLate(const std::string& description, const DateTime& missed,
                            const DateTime& now, int limitMinutes) {
    if (Entry* entry = find(description))
        *entry = {missed, now, limitMinutes};
    else
        entries_.push_back({platform::foldedAscii(description), {missed, now, limitMinutes}});
}

std::string CatchUpRecord::wordsOf(const std::string& description) const {
    const Entry* entry = find(description);
    if (!entry)
        return {};
    // The weekday is judged against the moment the entry was recorded, not the moment of reading,
    // so the words stay the same on later days.
    const std::string missed = "missed " + MissedTimeText(entry->missed, entry->at);
    if (entry->held)
        return missed + ", " + kNotMadeUpWords;
    // Having a limit at all is what marks an entry as too late; madeUp and notMadeUp both leave it
    // unset.
    if (entry->limitMinutes)
        return missed + ", too late (limit " + CatchUpLimitText(*entry->limitMinutes) + ")";
    return missed + ", started " + FormatShortTime(entry->at);
}

void CatchUpRecord::forget(const std::string& description) {
    const std::string key = platform::foldedAscii(description);
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
}

void CatchUpRecord::clear() {
    entries_.clear();
}

CatchUpRecord& catchUpRecord() {
    // Built at the first call and kept until the program ends, so the tick and the readers share
    // one object whatever the order of static initialisation.
    static CatchUpRecord record;
    return record;
}

std::string CatchUpWords(const std::string& description) {
    return catchUpRecord().wordsOf(description);
}

std::string CatchUpMessage(const std::vector<CatchUpTold>& told, const DateTime& now) {
    std::string madeUp;
    std::string skipped;
    std::string held;
    for (const CatchUpTold& job : told) {
        // Each job lands in exactly one list, held being asked first, and keeps the order of told
        // within it.
        std::string& list = job.held ? held : job.limitMinutes ? skipped : madeUp;
        list += list.empty() ? "" : ", ";
        list += job.description + " (missed " + MissedTimeText(job.missed, now);
        if (job.limitMinutes)
            list += ", limit " + CatchUpLimitText(*job.limitMinutes);
        list += ")";
    }
    std::string text;
    if (!madeUp.empty())
        text = "Made up: " + madeUp + ".";
    // The joining space is added only after an earlier sentence, so the message never starts with
    // a blank.
    if (!skipped.empty())
        text += std::string(text.empty() ? "" : " ") + "Too late: " + skipped + ".";
    if (!held.empty())
        text += std::string(text.empty() ? "" : " ") +
                "Not made up, as Ticklane.results cannot be written: " + held + ".";
    return text;
}
