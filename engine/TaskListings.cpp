// SPDX-License-Identifier: MIT
#include "TaskListings.h"

#include "CatchUp.h"
#include "DueRule.h"
#include "Flag.h"
#include "JobResults.h"
#include "JobState.h"
#include "NextStart.h"
#include "RunControl.h"
#include "RunHistory.h"
#include "TaskLines.h"
#include "modTime.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

using namespace task_detail;

namespace {

// "now", or the days, hours and minutes to go, as "2d 3h 5min" or "45min".
std::string timeLeft(std::int64_t minutes) {
    if (minutes == 0)
        return "now";
    const std::int64_t days = minutes / (24 * 60);
    const std::int64_t hours = minutes / 60 % 24;
    std::string text;
    if (days > 0)
        text += std::to_string(days) + "d ";
    if (days > 0 || hours > 0)
        text += std::to_string(hours) + "h ";
    return text + std::to_string(minutes % 60) + "min";
}

std::string padded(std::string text, std::size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

// What --next needs of the results file beside the task file: each job's kept last start
// and its pending retry, by folded description. Read without loading the store, which would
// write that file, and once, at the first job that asks: most files have neither, and then
// the file is not read.
class KeptResults {
public:
    explicit KeptResults(const std::string& taskFile) : taskFile_(taskFile) {}
    std::optional<DateTime> lastStartOf(std::string_view job) {
        const auto& starts = read().lastStarts;
        const auto found = starts.find(platform::foldedAscii(job));
        return found == starts.end() ? std::nullopt : std::optional<DateTime>(found->second);
    }
    // The job's pending retry at or after now's minute, as its record holds it.
    std::optional<JobResult> retryOf(const JobLines& job, const DateTime& now) {
        const auto& value = job.fields[JobKey::Retry];
        if (!value)
            return std::nullopt;
        const std::string text(*value);
        const ControlValue retries = ReadRetry(&text);
        if (retries.state != ControlValue::State::Value || retries.value == 0)
            return std::nullopt;
        const auto& pending = read().retries;
        const auto found = pending.find(platform::foldedAscii(job.name));
        if (found == pending.end() || SecondsBetween(MinuteOf(now), *found->second.retryAt) < 0)
            return std::nullopt;
        return found->second;
    }
    // Whether the results file could be written now, so that a start made up is kept.
    bool writable() {
        if (!writable_)
            writable_ = ResultsWriteRefusal(ResultsFilePathFor(taskFile_)).empty();
        return *writable_;
    }

private:
    struct Records {
        std::unordered_map<std::string, DateTime> lastStarts;
        std::unordered_map<std::string, JobResult> retries;
    };
    const Records& read() {
        if (!records_) {
            records_.emplace();
            for (JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(taskFile_))) {
                std::string folded = platform::foldedAscii(record.description);
                if (record.lastStart)
                    records_->lastStarts[folded] = *record.lastStart;
                if (record.result.retryAt)
                    records_->retries[std::move(folded)] = std::move(record.result);
            }
        }
        return *records_;
    }

    const std::string& taskFile_;
    std::optional<Records> records_;
    std::optional<bool> writable_;
};

// The job's TimeLimit as written, when it reads; empty otherwise.
std::string_view limitOf(const JobLines& job) {
    const auto& value = job.fields[JobKey::TimeLimit];
    if (!value)
        return {};
    const std::string text(*value);
    return ReadTimeLimit(&text).state == ControlValue::State::Value ? *value : std::string_view();
}

// The start the next tick makes up for a missed time, as a Ticklane started now would;
// nullopt when it makes up nothing for the job.
std::optional<DateTime> pendingCatchUp(const JobLines& job, KeptResults& kept,
                                       const DateTime& now) {
    // Most jobs have no limit: the results file is read only for one that has.
    if (CatchUpLimitOf(job.fields).state != CatchUpLimit::State::Limit)
        return std::nullopt;
    const CatchUpCall call = MayCatchUp(
        job.fields, {kept.lastStartOf(job.name), std::nullopt, kept.writable(), {}}, now);
    if (call.action != CatchUpStep::Action::Start || call.hold != CatchUpHold::None)
        return std::nullopt;
    return call.missed;
}

} // namespace

namespace task_detail {

// The lines of --next for the task file at path.
void listNextStarts(const std::string& path, const DateTime& now, Lines& lines) {
    // One start of each distinct set of values: jobs often share their times, and a next
    // start is the same for the same values.
    struct Start {
        NextStart next;
        std::string left; // timeLeft, or "-" for never
        std::string note; // after the job's name: the catch-up, or why never
    };
    std::vector<Start> starts;
    std::unordered_map<std::string, std::uint32_t> startOfValues;
    std::string key;
    struct Row {
        std::uint32_t start;
        std::string_view name;
        std::string_view limit; // the TimeLimit that reads, as written
    };
    std::vector<Row> rows;
    struct {
        bool held = false;
        JobFields times;
        std::uint32_t start = 0;
    } previous; // the last job that was not made up, and its start
    KeptResults kept(path);
    // A retry on record dies with the Ticklane that had it pending.
    const bool followed = TicklaneFollows(path);
    const auto visit = [&](const JobLines& job) {
        if (!job.hiddenBy.empty())
            return;
        if (rows.empty())
            rows.reserve(job.named);
        const std::string_view limit = limitOf(job);
        // A retry to come is the job's next start.
        if (const auto retry = followed ? kept.retryOf(job, now) : std::nullopt) {
            const NextStart at = NextStartAt(*retry->retryAt, now);
            rows.push_back({static_cast<std::uint32_t>(starts.size()), job.name, limit});
            starts.push_back({at, timeLeft(at.minutesAhead),
                              " (retry " + std::to_string(retry->attempt) + " of " +
                                  std::to_string(retry->retries) + ")"});
            return;
        }
        if (const auto missed = pendingCatchUp(job, kept, now)) {
            rows.push_back({static_cast<std::uint32_t>(starts.size()), job.name, limit});
            starts.push_back(
                {CatchUpStartAt(now), timeLeft(0), " (" + CatchUpForWords(*missed, now) + ")"});
            return;
        }
        const JobFields& times = job.fields;
        const auto& flag = times[JobKey::HasRunToday];
        // Neighbours share their values most often: that needs no look-up.
        if (previous.held && times.sameTimes(previous.times)) {
            rows.push_back({previous.start, job.name, limit});
            return;
        }
        key.clear();
        const auto keyPart = [&key](std::string_view value) {
            const auto size = static_cast<std::uint32_t>(value.size());
            key.append(reinterpret_cast<const char*>(&size), sizeof size);
            key.append(value);
        };
        for (std::size_t day = 0; day < kWeekdayKeys.size(); ++day)
            keyPart(times.weekday(day));
        key.push_back(flag ? 'f' : '-');
        keyPart(flag.value_or(std::string_view()));
        const auto [known, isNew] =
            startOfValues.try_emplace(key, static_cast<std::uint32_t>(starts.size()));
        if (isNew) {
            NextStart next = NextStartOf(times, now);
            std::string left = next.when ? timeLeft(next.minutesAhead) : "-";
            std::string note = next.when ? std::string() : " (" + next.reason + ")";
            starts.push_back({std::move(next), std::move(left), std::move(note)});
        }
        rows.push_back({known->second, job.name, limit});
        previous = {true, times, known->second};
    };
    // The names are views into the file's image, valid only while it is read: the lines are
    // made then.
    const auto write = [&] {
        // Soonest first, those that never start last, each in file order. The rows hold few
        // distinct starts: those are sorted, and the rows counted into place by their
        // start's rank.
        const auto aheadOf = [](const Start& start) {
            return start.next.when ? start.next.minutesAhead
                                   : std::numeric_limits<std::int64_t>::max();
        };
        std::vector<std::int64_t> aheads;
        aheads.reserve(starts.size());
        for (const Start& start : starts)
            aheads.push_back(aheadOf(start));
        std::sort(aheads.begin(), aheads.end());
        aheads.erase(std::unique(aheads.begin(), aheads.end()), aheads.end());
        std::vector<std::uint32_t> rankOf;
        rankOf.reserve(starts.size());
        for (const Start& start : starts)
            rankOf.push_back(static_cast<std::uint32_t>(
                std::lower_bound(aheads.begin(), aheads.end(), aheadOf(start)) - aheads.begin()));
        std::vector<std::uint32_t> firstOfRank(aheads.size() + 1, 0);
        for (const Row& row : rows)
            ++firstOfRank[rankOf[row.start] + 1];
        for (std::size_t rank = 1; rank < firstOfRank.size(); ++rank)
            firstOfRank[rank] += firstOfRank[rank - 1];
        std::vector<std::uint32_t> order(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            order[firstOfRank[rankOf[rows[i].start]]++] = static_cast<std::uint32_t>(i);
        std::size_t nextWidth = std::string_view("NEXT").size();
        std::size_t leftWidth = std::string_view("LEFT").size();
        for (const Start& start : starts) {
            nextWidth = std::max(nextWidth, start.next.text.size());
            leftWidth = std::max(leftWidth, start.left.size());
        }
        std::string line;
        const auto cells = [&](std::string_view next, std::string_view left) {
            line.assign(next);
            line.resize(nextWidth + 2, ' ');
            line += left;
            line.resize(nextWidth + 2 + leftWidth + 2, ' ');
        };
        lines.reserve(rows.size() + 1);
        cells("NEXT", "LEFT");
        line += "JOB";
        lines.add(line);
        for (const std::uint32_t i : order) {
            const Row& row = rows[i];
            const Start& start = starts[row.start];
            cells(start.next.text, start.left);
            line += row.name;
            line += start.note;
            if (!row.limit.empty()) {
                line += " (limit ";
                line += row.limit;
                line += ")";
            }
            lines.add(line);
        }
    };
    readJobs(path, visit, write);
}

} // namespace task_detail

std::vector<std::string> ListNextStarts(const std::string& path, const DateTime& now) {
    std::vector<std::string> kept;
    Lines lines(kept);
    listNextStarts(path, now, lines);
    return kept;
}

std::vector<std::string> ListJobStatus(const std::string& path, const DateTime& now, bool& bad) {
    bad = false;
    // The results file, read once: each job's last result and its last start.
    std::unordered_map<std::string, JobResult> results;
    std::unordered_map<std::string, DateTime> lastStarts;
    const auto readResults = [&] {
        for (JobRecord& record : ReadJobResultsFile(ResultsFilePathFor(path))) {
            std::string folded = platform::foldedAscii(record.description);
            if (record.lastStart)
                lastStarts[folded] = *record.lastStart;
            results[std::move(folded)] = std::move(record.result);
        }
    };
    std::vector<std::array<std::string, 3>> table{{"JOB", "LAST RESULT", "NEXT START"}};
    const std::string refusal = ResultsWriteRefusal(ResultsFilePathFor(path));
    // With no Ticklane of the task file running, no run on record is followed to its end.
    const bool followed = TicklaneFollows(path);
    bool resultsRead = false;
    const auto visit = [&](const JobLines& job) {
        if (!job.hiddenBy.empty())
            return; // never read as a job
        if (!resultsRead) {
            readResults();
            resultsRead = true;
        }
        const std::string folded = platform::foldedAscii(job.name);
        const auto found = results.find(folded);
        std::optional<JobResult> result;
        if (found != results.end())
            result = followed ? found->second : UnfollowedResult(found->second);
        std::string last = "-";
        if (result) {
            last = LastRunWords(*result, ResultForm::Full, now,
                                RunControlOf(job.fields).limitMinutes);
            bad = bad || IsBadResult(*result);
        }
        // A missed time not made up yet: the next tick's catch-up, or one too late.
        const auto start = lastStarts.find(folded);
        bool catchUpNow = false;
        if (const std::string missed = PendingCatchUpWords(
                job.fields, start == lastStarts.end() ? std::nullopt : std::optional(start->second),
                now, refusal.empty(), &catchUpNow);
            !missed.empty())
            last = (last == "-" ? "" : last + "; ") + missed;
        // A catch-up the next tick makes is the job's next start, as --next lists it.
        const NextStart next = JobNextStart(NextStartOf(job.fields, now),
                                            result ? &*result : nullptr, catchUpNow, now);
        table.push_back({std::string(job.name), last, NextStartWords(next, now)});
    };
    readJobs(path, visit, [] {});
    std::size_t jobWidth = 0;
    std::size_t lastWidth = 0;
    for (const auto& cells : table) {
        jobWidth = std::max(jobWidth, cells[0].size());
        lastWidth = std::max(lastWidth, cells[1].size());
    }
    std::vector<std::string> lines;
    for (const auto& cells : table)
        lines.push_back(padded(cells[0], jobWidth + 2) + padded(cells[1], lastWidth + 2) +
                        cells[2]);
    // Results that cannot be kept are a fault of their own: no start is made up meanwhile.
    if (!refusal.empty()) {
        lines.push_back(refusal + ": results are not kept and missed starts are not made up.");
        bad = true;
    }
    return lines;
}

namespace task_detail {

// The lines of --history for the task file at path.
void listRunHistory(const std::string& path, const std::string& job, Lines& lines, bool& bad) {
    // The jobs the task file holds, by folded description: runs of others are a deleted
    // job's that the next load drops.
    std::unordered_map<std::string, bool> shown; // true once its newest run was looked at
    const std::string wanted = platform::foldedAscii(job);
    readJobs(
        path,
        [&](const JobLines& lines) {
            if (!lines.hiddenBy.empty())
                return;
            std::string folded = platform::foldedAscii(lines.name);
            if (wanted.empty() || folded == wanted)
                shown.emplace(std::move(folded), false);
        },
        [] {});
    if (!wanted.empty() && shown.empty())
        throw std::runtime_error(path + ": no job \"" + job + "\"");
    std::vector<HistoryRun> runs = ReadRunHistoryFile(RunHistoryPathFor(path));
    std::erase_if(runs, [&](const HistoryRun& run) {
        return shown.count(platform::foldedAscii(run.description)) == 0;
    });
    // Newest first, as SortNewestFirst orders them, by a key a time packs into; the runs
    // themselves stay where they are.
    std::vector<std::pair<std::int64_t, std::uint32_t>> byStart(runs.size());
    for (std::uint32_t i = 0; i < runs.size(); ++i) {
        const DateTime& t = runs[i].result.started;
        byStart[i] = {
            ((((std::int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) *
                    60 +
                t.second,
            i};
    }
    std::sort(byStart.begin(), byStart.end(), std::greater<>());
    std::vector<std::uint32_t> order;
    order.reserve(byStart.size());
    for (const auto& [key, i] : byStart)
        order.push_back(i);
    // Every cell in one text, the end of each kept, and each column's width: a big history
    // costs a few allocations, not six a run.
    constexpr std::size_t kColumns = 6;
    std::string cells;
    cells.reserve((runs.size() + 1) * 112);
    std::vector<std::uint32_t> ends;
    ends.reserve((runs.size() + 1) * kColumns);
    std::array<std::size_t, kColumns> widths{};
    const auto cell = [&](std::string_view text) {
        const std::size_t column = ends.size() % kColumns;
        widths[column] = std::max(widths[column], text.size());
        cells.append(text);
        ends.push_back(static_cast<std::uint32_t>(cells.size()));
    };
    for (const char* heading : {"JOB", "DUE", "STARTED", "ENDED", "RESULT", "BY"})
        cell(heading);
    for (const std::uint32_t i : order) {
        const HistoryRun& run = runs[i];
        bool& looked = shown[platform::foldedAscii(run.description)];
        if (!looked) {
            looked = true;
            bad = bad || IsBadResult(run.result);
        }
        cell(run.description);
        cell(run.due ? HistoryTimeText(*run.due) : "-");
        cell(HistoryTimeText(run.result.started));
        cell(HasEnded(run) ? HistoryTimeText(run.result.ended) : "-");
        cell(ResultWords(run.result));
        cell(RunByWords(run.by));
    }
    lines.reserve(order.size() + 1);
    std::string line;
    std::size_t start = 0;
    for (std::size_t at = 0; at < ends.size(); at += kColumns) {
        line.clear();
        for (std::size_t column = 0; column < kColumns; ++column) {
            const std::size_t end = ends[at + column];
            line.append(cells, start, end - start);
            if (column + 1 < kColumns)
                line.append(widths[column] + 2 - (end - start), ' ');
            start = end;
        }
        lines.add(line);
    }
}

} // namespace task_detail

std::vector<std::string> ListRunHistory(const std::string& path, const std::string& job,
                                        bool& bad) {
    bad = false;
    std::vector<std::string> kept;
    Lines lines(kept);
    listRunHistory(path, job, lines, bad);
    return kept;
}
