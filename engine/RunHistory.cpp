// SPDX-License-Identifier: MIT
#include "RunHistory.h"

#include "RecordFile.h"
#include "platform/FileService.h"
#include "platform/ProgramFolder.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

using platform::DateTime;

namespace {

struct KeptRun {
    HistoryRun run;
    RunId id = 0; // 0 for a run that is not in progress in this Ticklane
};

struct Store {
    std::string path; // empty: nothing is written
    int cap = kDefaultHistoryRuns;
    // By folded description; each job's runs oldest first, as they are written.
    std::map<std::string, std::deque<KeptRun>> jobs;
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

std::vector<HistoryRun> runsInFileOrder() {
    std::vector<HistoryRun> out;
    for (const auto& [key, runs] : store.jobs)
        for (const KeptRun& kept : runs)
            out.push_back(kept.run);
    return out;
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
    const bool none = std::all_of(store.jobs.begin(), store.jobs.end(),
                                  [](const auto& job) { return job.second.empty(); });
    if (none && !platform::FileExists(store.path))
        return;
    platform::Replaced replaced;
    (void)platform::ReplaceFile(store.path, FormatRunHistory(runsInFileOrder()),
                                platform::MissingFile::Create, replaced);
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
        std::deque<KeptRun>& runs = it->second;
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

KeptRun& addRun(HistoryRun run) {
    std::deque<KeptRun>& runs = store.jobs[platform::foldedAscii(run.description)];
    runs.push_back({std::move(run), 0});
    while (runs.size() > static_cast<std::size_t>(std::max(1, store.cap)))
        runs.pop_front();
    return runs.back();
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
    store.path = path;
    store.cap = cap;
    platform::RemoveStaleTemporaries(path);
    bool changed = false;
    for (HistoryRun& run : ReadRunHistoryFile(path)) {
        // No one follows the runs an earlier Ticklane started any more.
        if (run.result.kind == JobResult::Kind::Running && run.result.running > 0) {
            run.result.running = 0;
            changed = true;
        }
        store.jobs[platform::foldedAscii(run.description)].push_back({std::move(run), 0});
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
    run.result.running = 1;
    run.output = output;
    addRun(std::move(run)).id = id;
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
    addRun(std::move(run));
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
    for (auto& [key, runs] : store.jobs)
        for (KeptRun& kept : runs) {
            if (kept.id != id)
                continue;
            kept.id = 0;
            JobResult& r = kept.run.result;
            r.kind = kind;
            r.ended = ended;
            r.code = code;
            r.reason = reason;
            r.running = 0;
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
    std::deque<KeptRun> runs = std::move(it->second);
    store.jobs.erase(it);
    for (KeptRun& kept : runs)
        kept.run.description = newName;
    store.jobs[to] = std::move(runs);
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
    if (description.empty()) {
        out = runsInFileOrder();
    } else if (const auto it = store.jobs.find(platform::foldedAscii(description));
               it != store.jobs.end()) {
        for (const KeptRun& kept : it->second)
            out.push_back(kept.run);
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
