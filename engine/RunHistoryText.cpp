// SPDX-License-Identifier: MIT
#include "RunHistoryText.h"

#include "DateTimeText.h"
#include "RecordText.h"

#include <algorithm>

using platform::DateTime;

namespace {

// A run whose end was never seen: started by a Ticklane that closed before it ended.
constexpr std::string_view kUnseenWord = "unseen";

// Accepts 1 to 32 characters, each a lower-case letter a to z or a hyphen: "run-now" passes, "Run
// now" does not. Such a word can hold no tab or line break, which is why AppendRunLine writes it
// without escaping. The reader and the writer share this test, so a change here alters which
// stored lines still read.
bool isByWord(std::string_view word) {
    return !word.empty() && word.size() <= 32 && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '-';
    });
}

// All or nothing: one field that does not read gives nullopt, and ParseRunHistory then leaves the
// whole line out.
std::optional<HistoryRun> readRun(std::string_view line) {
    // kind, started, ended, code, due, by, description, reason, output
    const std::vector<std::string_view> f = RecordFields(line);
    if (f.size() != 9)
        return std::nullopt;
    HistoryRun run;
    JobResult& r = run.result;
    const bool unseen = f[0] == kUnseenWord;
    // The unseen word stands for no kind of its own: it reads as Running, and the running count
    // set below tells it from a run in progress.
    const auto kind = unseen ? std::optional(JobResult::Kind::Running) : ResultKindOf(f[0]);
    const auto started = ReadRecordTime(f[1]);
    const auto code = ReadRecordCount(f[3]);
    auto description = UnescapedField(f[6]);
    auto reason = UnescapedField(f[7]);
    auto output = UnescapedField(f[8]);
    // The description must not be empty, while the reason and the output may be.
    if (!kind || !started || !code || !isByWord(f[5]) || !description || description->empty() ||
        !reason || !output)
        return std::nullopt;
    r.kind = *kind;
    r.started = *started;
    r.code = *code;
    // AppendRunLine picks the first word by this count, so both states of Running survive being
    // written and read again.
    r.running = r.kind == JobResult::Kind::Running && !unseen ? 1 : 0;
    r.reason = std::move(*reason);
    if (IsEndKind(r.kind)) {
        const auto ended = ReadRecordTime(f[2]);
        if (!ended)
            return std::nullopt;
        r.ended = *ended;
    } else if (f[2] != "-") {
        return std::nullopt;
    }
    if (f[4] != "-") {
        const auto due = ReadRecordTime(f[4]);
        if (!due)
            return std::nullopt;
        run.due = *due;
    }
    run.by = std::string(f[5]);
    run.description = std::move(*description);
    run.output = std::move(*output);
    return run;
}

} // namespace

bool HasEnded(const HistoryRun& run) {
    return IsEndKind(run.result.kind);
}

std::string FormatRunHistory(const std::vector<HistoryRun>& runs) {
    std::string out(kRunHistoryHeader);
    // 96 bytes a run is only a reservation; longer lines still fit, as the string grows.
    out.reserve(runs.size() * 96 + out.size());
    for (const HistoryRun& run : runs)
        AppendRunLine(out, run);
    return out;
}

void AppendRunLine(std::string& out, const HistoryRun& run) {
    const JobResult& r = run.result;
    const bool unseen = r.kind == JobResult::Kind::Running && r.running <= 0;
    out += unseen ? kUnseenWord : std::string_view(ResultKindWord(r.kind));
    out += '\t';
    out += RecordTimeText(r.started);
    out += '\t';
    out += HasEnded(run) ? RecordTimeText(r.ended) : std::string("-");
    out += '\t';
    // A negative code is stored as 0, so -1 reads back as 0.
    out += std::to_string(std::max(0, r.code));
    out += '\t';
    out += run.due ? RecordTimeText(*run.due) : std::string("-");
    out += '\t';
    // A word that fails isByWord is replaced by "time", since readRun would otherwise refuse the
    // whole line and lose the run.
    out += isByWord(run.by) ? run.by : std::string(kByTime);
    out += '\t';
    out += EscapedField(run.description);
    out += '\t';
    out += EscapedField(r.reason);
    out += '\t';
    out += EscapedField(run.output);
    out += '\n';
}

std::vector<HistoryRun> ParseRunHistory(std::string_view text) {
    std::vector<HistoryRun> runs;
    ForEachRecordLine(text, [&runs](std::string_view line) {
        if (auto run = readRun(line))
            runs.push_back(std::move(*run));
    });
    return runs;
}

std::string RunByWords(const std::string& by) {
    if (by == kByTime)
        return "its time";
    if (by == kByCatchUp)
        return "catch-up";
    if (by == kByRunNow)
        return "Run now";
    if (by == kByRetry)
        return "a retry";
    return by;
}

std::string HistoryTimeText(const DateTime& time) {
    const bool midnight = time.hour == 0 && time.minute == 0 && time.second == 0;
    // The log's form drops the time at midnight; a history row always shows it.
    return midnight ? DefaultDateTimeText(time) + " " + FormatLongTime(time)
                    : DefaultDateTimeText(time);
}

std::string LatenessWords(const HistoryRun& run) {
    if (!run.due)
        return "-";
    return DurationWords(*run.due, run.result.started);
}

// result.ended is read only once the run has ended; before that it holds no end time to measure
// to.
std::string TookWords(const HistoryRun& run) {
    return HasEnded(run) ? DurationWords(run.result.started, run.result.ended) : "-";
}
