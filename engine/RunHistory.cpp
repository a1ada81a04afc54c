// SPDX-License-Identifier: MIT
#include "RunHistory.h"

#include "RecordFile.h"
#include "platform/FileService.h"
#include "platform/ProgramFolder.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>

using platform::DateTime;

namespace {

// A run as memory keeps it, in a few words: a big history is 50,000 runs and more. Its job's
// description is kept once, with the job's runs.
struct StoredRun {
    std::uint64_t started = 0; // packed times (packTime); 0 for none
    std::uint64_t ended = 0;
    std::uint64_t due = 0;
    std::int32_t code = 0;
    JobResult::Kind kind = JobResult::Kind::Running;
    std::uint8_t by = 0; // its place in Store::byWords
    // What few runs have: why a start failed, the file its output was kept in.
    std::unique_ptr<std::pair<std::string, std::string>> reasonAndOutput;
    // Above 0 for a run this Ticklane follows to its end; a Running run without one is one
    // whose end was not seen.
    RunId id = 0;
};

struct JobRuns {
    std::string description;
    std::deque<StoredRun> runs; // oldest first, as they are written
};

struct Store {
    std::string path; // empty: nothing is written
    int cap = kDefaultHistoryRuns;
    // By folded description.
    std::map<std::string, JobRuns> jobs;
    std::vector<std::string> byWords;
    RunId nextId = 1;
    std::map<int, std::function<void()>> watchers;
    int nextWatch = 1;
    // Each name a rename gave up (folded), and the name it gave.
    std::map<std::string, std::string> renamed;
    // Open batches, and what waits for the last one's end.
    int batches = 0;
    bool saveWaits = false;
    bool tellWaits = false;
};
Store store;

// A time in one number that sorts as the times do; 0 stays for none (years start at 1).
std::uint64_t packTime(const DateTime& t) {
    return (
        ((((static_cast<std::uint64_t>(t.year) * 16 + static_cast<std::uint64_t>(t.month)) * 32 +
           static_cast<std::uint64_t>(t.day)) *
              32 +
          static_cast<std::uint64_t>(t.hour)) *
             64 +
         static_cast<std::uint64_t>(t.minute)) *
            64 +
        static_cast<std::uint64_t>(t.second));
}

DateTime unpackTime(std::uint64_t packed) {
    DateTime t;
    t.second = static_cast<int>(packed % 64);
    packed /= 64;
    t.minute = static_cast<int>(packed % 64);
    packed /= 64;
    t.hour = static_cast<int>(packed % 32);
    packed /= 32;
    t.day = static_cast<int>(packed % 32);
    packed /= 32;
    t.month = static_cast<int>(packed % 16);
    t.year = static_cast<int>(packed / 16);
    return t;
}

std::uint8_t byIndexOf(const std::string& by) {
    const auto it = std::find(store.byWords.begin(), store.byWords.end(), by);
    if (it != store.byWords.end())
        return static_cast<std::uint8_t>(it - store.byWords.begin());
    // The file's words are few; past 255 kinds of start the first stands in.
    if (store.byWords.size() > 255)
        return 0;
    store.byWords.push_back(by);
    return static_cast<std::uint8_t>(store.byWords.size() - 1);
}

StoredRun keptOf(const HistoryRun& run) {
    StoredRun kept;
    kept.started = packTime(run.result.started);
    kept.ended = HasEnded(run) ? packTime(run.result.ended) : 0;
    kept.due = run.due ? packTime(*run.due) : 0;
    kept.code = run.result.code;
    kept.kind = run.result.kind;
    kept.by = byIndexOf(run.by);
    if (!run.result.reason.empty() || !run.output.empty())
        kept.reasonAndOutput =
            std::make_unique<std::pair<std::string, std::string>>(run.result.reason, run.output);
    return kept;
}

// The run in full, into out (whose texts keep their room from the run before).
void fillRun(HistoryRun& out, const std::string& description, const StoredRun& kept) {
    out.description = description;
    out.by = kept.by < store.byWords.size() ? store.byWords[kept.by] : std::string(kByTime);
    out.due = kept.due ? std::optional(unpackTime(kept.due)) : std::nullopt;
    out.result = JobResult{};
    out.result.kind = kept.kind;
    out.result.started = unpackTime(kept.started);
    if (kept.ended)
        out.result.ended = unpackTime(kept.ended);
    out.result.code = kept.code;
    out.result.running = kept.kind == JobResult::Kind::Running && kept.id != 0 ? 1 : 0;
    out.result.reason = kept.reasonAndOutput ? kept.reasonAndOutput->first : std::string();
    out.output = kept.reasonAndOutput ? kept.reasonAndOutput->second : std::string();
}

HistoryRun runOf(const std::string& description, const StoredRun& kept) {
    HistoryRun run;
    fillRun(run, description, kept);
    return run;
}

bool anyRuns() {
    return std::any_of(store.jobs.begin(), store.jobs.end(),
                       [](const auto& job) { return !job.second.runs.empty(); });
}

// A failed write keeps the runs in memory; the next change writes them all again. A file
// that would hold nothing is not made.
void save() {
    if (store.path.empty())
        return;
    if (store.batches > 0) {
        store.saveWaits = true;
        return;
    }
    if (!anyRuns() && !platform::FileExists(store.path))
        return;
    std::string text(kRunHistoryHeader);
    HistoryRun scratch;
    for (const auto& [key, job] : store.jobs)
        for (const StoredRun& kept : job.runs) {
            fillRun(scratch, job.description, kept);
            AppendRunLine(text, scratch);
        }
    platform::Replaced replaced;
    (void)platform::ReplaceFile(store.path, text, platform::MissingFile::Create, replaced);
}

void tell() {
    if (store.batches > 0) {
        store.tellWaits = true;
        return;
    }
    // A watcher may unwatch itself, or another, while it is told.
    const auto watchers = store.watchers;
    for (const auto& [id, changed] : watchers)
        if (store.watchers.count(id) != 0)
            changed();
}

// Keeps the last cap runs of each job and no job without runs; true when any went.
bool trimToCap() {
    bool dropped = false;
    for (auto it = store.jobs.begin(); it != store.jobs.end();) {
        std::deque<StoredRun>& runs = it->second.runs;
        while (runs.size() > static_cast<std::size_t>(std::max(0, store.cap))) {
            runs.pop_front();
            dropped = true;
        }
        it = runs.empty() ? store.jobs.erase(it) : std::next(it);
    }
    return dropped;
}

// Drops the runs of jobs not in the list; true when any went.
bool dropMissing(const std::vector<std::string>& jobs) {
    if (store.jobs.empty())
        return false; // nothing to drop: the jobs need not be folded and sorted
    std::vector<std::string> kept;
    kept.reserve(jobs.size());
    for (const std::string& job : jobs)
        kept.push_back(platform::foldedAscii(job));
    std::sort(kept.begin(), kept.end());
    bool dropped = false;
    for (auto it = store.jobs.begin(); it != store.jobs.end();) {
        if (std::binary_search(kept.begin(), kept.end(), it->first)) {
            ++it;
        } else {
            it = store.jobs.erase(it);
            dropped = true;
        }
    }
    return dropped;
}

HistoryRun newRun(const std::string& description, const std::optional<DateTime>& due,
                  const DateTime& started, const std::string& by, JobResult::Kind kind) {
    HistoryRun run;
    run.description = description;
    run.by = by;
    run.due = due;
    run.result.kind = kind;
    run.result.started = started;
    return run;
}

// Keeps the run as the job's newest, its oldest going past the cap (at least the new one
// stays).
StoredRun& addRun(const HistoryRun& run) {
    JobRuns& job = store.jobs[platform::foldedAscii(run.description)];
    job.description = run.description;
    job.runs.push_back(keptOf(run));
    while (job.runs.size() > static_cast<std::size_t>(std::max(1, store.cap)))
        job.runs.pop_front();
    return job.runs.back();
}

} // namespace

std::optional<int> ReadHistoryRunsValue(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t last = value.find_last_not_of(" \t");
    const std::string digits = value.substr(first, last - first + 1);
    if (digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int runs = std::stoi(digits);
    if (runs > kMostHistoryRuns)
        return std::nullopt;
    return runs;
}

std::string RunHistoryPathFor(const std::string& taskFile) {
    return FileBeside(taskFile, "Ticklane.history");
}

std::vector<HistoryRun> ReadRunHistoryFile(const std::string& path) {
    return ParseRunHistory(ReadRecordFile(path));
}

void LoadRunHistory(const std::string& path, const std::vector<std::string>& jobs, int cap) {
    store.jobs.clear();
    store.renamed.clear();
    store.byWords.clear();
    store.path = path;
    store.cap = cap;
    platform::RemoveStaleTemporaries(path);
    bool changed = false;
    for (const HistoryRun& run : ReadRunHistoryFile(path)) {
        // No one follows the runs an earlier Ticklane started any more: kept without an id,
        // a running run is one whose end was not seen.
        changed =
            changed || (run.result.kind == JobResult::Kind::Running && run.result.running > 0);
        JobRuns& job = store.jobs[platform::foldedAscii(run.description)];
        if (job.runs.empty())
            job.description = run.description;
        job.runs.push_back(keptOf(run));
    }
    changed = dropMissing(jobs) || changed;
    changed = trimToCap() || changed;
    if (changed)
        save();
    tell();
}

const std::string& RunHistoryFile() {
    return store.path;
}

void PruneRunHistory(const std::vector<std::string>& jobs, int cap) {
    store.cap = cap;
    const bool dropped = dropMissing(jobs);
    if (trimToCap() || dropped) {
        save();
        tell();
    }
}

void ClearRunHistory() {
    store = Store{};
}

RunId RecordRunStarted(const std::string& description, const std::optional<DateTime>& due,
                       const DateTime& started, const std::string& by, const std::string& output) {
    const RunId id = store.nextId++;
    if (store.cap <= 0)
        return id;
    HistoryRun run = newRun(description, due, started, by, JobResult::Kind::Running);
    run.output = output;
    addRun(run).id = id;
    save();
    tell();
    return id;
}

namespace {

void addUnstarted(const std::string& description, const std::optional<DateTime>& due,
                  const DateTime& when, const std::string& by, const std::string& reason,
                  JobResult::Kind kind) {
    if (store.cap <= 0)
        return;
    HistoryRun run = newRun(description, due, when, by, kind);
    run.result.reason = reason;
    addRun(run);
    save();
    tell();
}

} // namespace

void RecordRunStartFailed(const std::string& description, const std::optional<DateTime>& due,
                          const DateTime& when, const std::string& by, const std::string& reason) {
    addUnstarted(description, due, when, by, reason, JobResult::Kind::NotStarted);
}

void RecordRunSkipped(const std::string& description, const std::optional<DateTime>& due,
                      const DateTime& when, const std::string& by, const std::string& reason) {
    addUnstarted(description, due, when, by, reason, JobResult::Kind::Skipped);
}

void RecordRunEnded(RunId id, const DateTime& ended, JobResult::Kind kind, int code,
                    const std::string& reason) {
    if (id == 0)
        return;
    for (auto& [key, job] : store.jobs)
        for (StoredRun& kept : job.runs) {
            if (kept.id != id)
                continue;
            kept.id = 0;
            kept.kind = kind;
            kept.ended = packTime(ended);
            kept.code = code;
            if (!reason.empty()) {
                if (!kept.reasonAndOutput)
                    kept.reasonAndOutput = std::make_unique<std::pair<std::string, std::string>>();
                kept.reasonAndOutput->first = reason;
            }
            save();
            tell();
            return;
        }
}

void RenameJobHistory(const std::string& oldName, const std::string& newName) {
    const std::string from = platform::foldedAscii(oldName);
    const std::string to = platform::foldedAscii(newName);
    store.renamed[from] = newName;
    store.renamed.erase(to);
    // Runs under the new name are a deleted job's, not yet pruned: the name is free.
    const bool staleDropped = from != to && store.jobs.erase(to) != 0;
    const auto it = store.jobs.find(from);
    if (it == store.jobs.end()) {
        if (staleDropped) {
            save();
            tell();
        }
        return;
    }
    JobRuns job = std::move(it->second);
    store.jobs.erase(it);
    job.description = newName;
    store.jobs[to] = std::move(job);
    save();
    tell();
}

std::string RunHistoryNameOf(const std::string& description) {
    std::string name = description;
    // Each rename drops the entry of the name it gives, so the chain has no loop.
    for (auto it = store.renamed.find(platform::foldedAscii(name)); it != store.renamed.end();
         it = store.renamed.find(platform::foldedAscii(name)))
        name = it->second;
    return name;
}

void SortNewestFirst(std::vector<HistoryRun>& runs) {
    std::reverse(runs.begin(), runs.end());
    std::stable_sort(runs.begin(), runs.end(), [](const HistoryRun& a, const HistoryRun& b) {
        return a.result.started > b.result.started;
    });
}

std::vector<HistoryRun> RunsOf(const std::string& description) {
    std::vector<HistoryRun> out;
    const auto add = [&out](const JobRuns& job) {
        for (const StoredRun& kept : job.runs)
            out.push_back(runOf(job.description, kept));
    };
    if (description.empty()) {
        for (const auto& [key, job] : store.jobs)
            add(job);
    } else if (const auto it = store.jobs.find(platform::foldedAscii(description));
               it != store.jobs.end()) {
        add(it->second);
    }
    SortNewestFirst(out);
    return out;
}

RunHistoryBatch::RunHistoryBatch() {
    ++store.batches;
}

RunHistoryBatch::~RunHistoryBatch() {
    if (--store.batches > 0)
        return;
    if (std::exchange(store.saveWaits, false))
        save();
    if (std::exchange(store.tellWaits, false))
        tell();
}

int WatchRunHistory(std::function<void()> changed) {
    const int id = store.nextWatch++;
    store.watchers[id] = std::move(changed);
    return id;
}

void UnwatchRunHistory(int watch) {
    store.watchers.erase(watch);
}
