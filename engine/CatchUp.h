// SPDX-License-Identifier: MIT
#pragma once

// The standard headers first: Qt's moc, reading a window's header that includes this one,
// fails on <compare> (by way of DateTimeText.h) read before them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DateTimeText.h"
#include "DueRule.h"
#include "JobFields.h"
#include "profile/EntryText.h"

class iniSection;
struct NextStart;

// Missed starts, made up on request: a job with CatchUp=H:MM that the tick did not see at
// its time (the machine asleep, Ticklane not running, the timer stopped) starts once, late,
// when it is late by at most H:MM. Without the key nothing is made up.

// A job's CatchUp entry as read: the longest a start may be late.
struct CatchUpLimit {
    enum class State { Never, Limit, Unreadable };
    State state = State::Never;
    int minutes = 0; // Limit: 0 to 23 * 60 + 59
};

// Never for a missing entry (nullptr) or an empty value; Limit for "H:MM" (H 0 to 23, one
// or two digits, MM 00 to 59); Unreadable for any other text.
CatchUpLimit ReadCatchUp(const std::string* value);
CatchUpLimit ReadCatchUp(const EntryText* value);
// The job's own CatchUp entry read so.
CatchUpLimit CatchUpLimitOf(const JobFields& job);
// A limit as the file writes it: "2:00".
std::string CatchUpLimitText(int minutes);

struct CatchUpStep {
    enum class Action { None, Start, TooLate };
    Action action = Action::None;
    DateTime missed; // Start and TooLate: the latest missed time, seconds 0
};

// What the tick at `now` does about missed times of a job with the limit given in minutes.
// A time is missed when it lies before now's minute, after the minute of the previous tick
// (nullopt when no tick ran before in this process: every time of the week before counts),
// and no start is on record at or after it. Only the latest missed time counts, so days
// missed make one start. Start or TooLate as LateCatchUpAction says.
// None when nothing was missed, and also while the job's own time is in now's minute or
// its re-arm window is under way: the regular start then comes within minutes and stands
// for the missed one.
CatchUpStep CatchUpOf(const WeekTimes& times, int limitMinutes,
                      const std::optional<DateTime>& lastStart,
                      const std::optional<DateTime>& previousTick, const DateTime& now);

// What a missed time late by lateMinutes calls for: Start within the limit; beyond it
// TooLate, but only for a job with a start on record. One without may not have existed at
// that time (a job just added), so nothing is told of it: no false alarm.
CatchUpStep::Action LateCatchUpAction(std::int64_t lateMinutes, int limitMinutes,
                                      const std::optional<DateTime>& lastStart);

// Why a missed start CatchUpOf found is not made up after all.
enum class CatchUpHold {
    None,
    // HasRunToday is True and no start is on record: the job may have run (under another
    // name, or while its start could not be kept), and a missed start is better than a
    // double one.
    FlagWithoutRecord,
    // The results file cannot be written: a start made up would not be kept on record, so
    // every later start of Ticklane would make it up again.
    ResultsUnwritable,
};
CatchUpHold CatchUpHoldOf(RunFlag flag, const std::optional<DateTime>& lastStart,
                          bool resultsWritable);

// The words that tell why missed starts are not made up while the results cannot be
// written: "not made up: Ticklane.results cannot be written".
inline constexpr const char* kNotMadeUpWords = "not made up: Ticklane.results cannot be written";

// What may be done about a job's missed times at `now`: the one rule the tick, the window
// and the command line ask.
struct CatchUpAsk {
    std::optional<DateTime> lastStart;    // the job's, as its record keeps it
    std::optional<DateTime> previousTick; // this process's latest tick; nullopt for none
    bool resultsWritable = true;
    // A missed time found by an earlier tick and waiting for its start: asked about again,
    // it is not looked for anew.
    std::optional<DateTime> missed;
};
struct CatchUpCall {
    // Start: the missed time is made up now, unless hold says why not; TooLate: it is told
    // and not made up; None: nothing to do.
    CatchUpStep::Action action = CatchUpStep::Action::None;
    DateTime missed;
    CatchUpHold hold = CatchUpHold::None; // for Start only
    int limitMinutes = 0;
};
// None for a job without a CatchUp limit that reads or without HasRunToday. Otherwise the
// missed time CatchUpOf finds (or ask.missed, while nothing started the job since and its
// own time is not near) with LateCatchUpAction's verdict on it, and for a start the
// CatchUpHoldOf hold: a job without a start on record is never too late.
CatchUpCall MayCatchUp(const JobFields& job, const CatchUpAsk& ask, const DateTime& now);

// Whether a regular time of the job falls in now's minute or in the re-arm window ahead.
bool RegularStartNear(const WeekTimes& times, const DateTime& now);

// A missed time as the words say it ("8:30 AM"), with its weekday when it is not on the
// date of `now` ("Sun 8:30 AM").
std::string MissedTimeText(const DateTime& missed, const DateTime& now);

// The row's words of what was last made up or skipped for the job: "missed 8:30 AM,
// started 9:02 AM" or "missed 8:30 AM, too late (limit 2:00)"; a missed time on another
// day than the words' own carries its weekday ("missed Sun 8:30 AM, ..."). Empty when
// nothing was missed since Ticklane started.
std::string CatchUpWords(const std::string& description);
// What a tick started now, in a process of its own with no tick before it, would do about
// the job's missed times, in words for the command line: "catch-up for 8:30 AM" (the next
// tick starts it), "missed 8:30 AM, too late (limit 2:00)", "missed 8:30 AM, not made up:
// Ticklane.results cannot be written" (resultsWritable false), or empty for nothing missed,
// a job without a limit that reads, or one CatchUpHoldOf holds for its flag.
// startsNow, when given, is set when the next tick starts the job.
std::string PendingCatchUpWords(const JobFields& job, const std::optional<DateTime>& lastStart,
                                const DateTime& now, bool resultsWritable,
                                bool* startsNow = nullptr);
// The next start of a job whose catch-up the next tick makes: now's minute, as every form
// that tells a next start says it ("Mon 9:02 AM", "today 9:02 AM", "now").
NextStart CatchUpStartAt(const DateTime& now);
// A start at a known time (a retry's), in the same forms: at's minute, the minutes from
// now's minute to it, "Mon 9:02 AM".
NextStart NextStartAt(const DateTime& at, const DateTime& now);

// The record the tick keeps of missed times, in memory only.
class CatchUpRecord {
public:
    // The job missed `missed` and is made up at `started`.
    void madeUp(const std::string& description, const DateTime& missed, const DateTime& started);
    // The job missed `missed` and it was not made up at `now`: the results cannot be written.
    void notMadeUp(const std::string& description, const DateTime& missed, const DateTime& now);
    // The job missed `missed` and it was too late at `now` for the limit.
    void tooLate(const std::string& description, const DateTime& missed, const DateTime& now,
                 int limitMinutes);
    // The job's words are dropped (its catch-up could not start: its result tells).
    void forget(const std::string& description);
    std::string wordsOf(const std::string& description) const;
    void clear();

private:
    struct Entry {
        DateTime missed;
        DateTime at;                     // when it was started, or found too late
        std::optional<int> limitMinutes; // set when too late
        bool held = false;               // not made up: the results cannot be written
    };
    std::vector<std::pair<std::string, Entry>> entries_; // by folded description
    Entry* find(const std::string& description);
    const Entry* find(const std::string& description) const;
};

// The record CatchUpWords and LastMissedOf read, which the tick writes.
CatchUpRecord& catchUpRecord();

// One job told in the tray message after a resume.
struct CatchUpTold {
    std::string description;
    DateTime missed;
    std::optional<int> limitMinutes; // set for a job too late, nullopt for one made up
    bool held = false;               // not made up: the results cannot be written
};

// What one resume made up and skipped, as the tray tells it in one message:
// "Made up: Backup (missed 8:30 AM), Mail (missed 8:45 AM). Too late: Report (missed 6:00
// AM, limit 2:00)."; jobs held while the results cannot be written follow as "Not made up,
// as Ticklane.results cannot be written: Backup (missed 8:30 AM)." Empty for no job.
std::string CatchUpMessage(const std::vector<CatchUpTold>& told, const DateTime& now);
