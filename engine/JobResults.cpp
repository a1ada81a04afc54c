// SPDX-License-Identifier: MIT
#include "JobResults.h"

#include "DateTimeText.h"
#include "MainWindowLink.h"
#include "RecordFile.h"
#include "RecordText.h"
#include "platform/FileService.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

namespace {

// The first line of the file: its name and the version of its form.
const std::string kHeader = "# Ticklane results 1";

struct Store {
    std::string path; // empty: nothing is written
    // By folded description, so that a job's record follows its section whatever the case.
    std::map<std::string, JobRecord> records;
};
Store store;

std::string outputFolderOf(const std::string& description);

JobRecord* recordOf(const std::string& description) {
    const auto it = store.records.find(platform::foldedAscii(description));
    return it == store.records.end() ? nullptr : &it->second;
}

JobRecord& recordFor(const std::string& description) {
    JobRecord& record = store.records[platform::foldedAscii(description)];
    record.description = description;
    return record;
}

std::vector<JobRecord> recordsInOrder() {
    std::vector<JobRecord> out;
    out.reserve(store.records.size());
    for (const auto& [key, record] : store.records)
        out.push_back(record);
    return out;
}

// A failed write keeps the records in memory; the next change writes them all again.
void save() {
    if (store.path.empty())
        return;
    platform::Replaced replaced;
    (void)platform::ReplaceFile(store.path, FormatJobRecords(recordsInOrder()),
                                platform::MissingFile::Create, replaced);
}

void tell(const std::string& description, const JobResult& result) {
    if (MainWindowLink* window = mainWindow())
        window->jobResultChanged(description, result);
}

// The optional ninth field of a record in a series of retries: "2/3", the attempt and the
// retries allowed, with "@" and the next retry's time while one is pending.
std::string attemptField(const JobResult& r) {
    std::string field = std::to_string(r.attempt) + "/" + std::to_string(r.retries);
    if (r.retryAt)
        field += "@" + RecordTimeText(*r.retryAt);
    return field;
}

bool readAttemptField(std::string_view field, JobResult& r) {
    const std::size_t at = field.find('@');
    const std::string_view counts = field.substr(0, at);
    const std::size_t slash = counts.find('/');
    if (slash == std::string_view::npos)
        return false;
    const auto attempt = ReadRecordCount(counts.substr(0, slash));
    const auto retries = ReadRecordCount(counts.substr(slash + 1));
    if (!attempt || !retries || *attempt < 1)
        return false;
    r.attempt = *attempt;
    r.retries = *retries;
    if (at != std::string_view::npos) {
        const auto retryAt = ReadRecordTime(field.substr(at + 1));
        if (!retryAt)
            return false;
        r.retryAt = *retryAt;
    }
    return true;
}

std::optional<JobRecord> readRecord(std::string_view line) {
    const std::vector<std::string_view> f = RecordFields(line);
    if (f.size() != 8 && f.size() != 9)
        return std::nullopt;
    JobRecord record;
    const auto kind = ResultKindOf(f[0]);
    const auto started = ReadRecordTime(f[1]);
    const auto code = ReadRecordCount(f[3]);
    const auto running = ReadRecordCount(f[4]);
    const auto description = UnescapedField(f[6]);
    const auto reason = UnescapedField(f[7]);
    if (!kind || !started || !code || !running || !description || description->empty() || !reason)
        return std::nullopt;
    record.result.running = *running;
    record.result.kind = *kind;
    record.result.started = *started;
    record.result.code = *code;
    record.result.reason = *reason;
    record.description = *description;
    if (IsEndKind(*kind)) {
        const auto ended = ReadRecordTime(f[2]);
        if (!ended)
            return std::nullopt;
        record.result.ended = *ended;
    }
    if (f[5] != "-") {
        const auto lastStart = ReadRecordTime(f[5]);
        if (!lastStart)
            return std::nullopt;
        record.lastStart = *lastStart;
    }
    if (f.size() == 9 && !readAttemptField(f[8], record.result))
        return std::nullopt;
    return record;
}

std::vector<std::string> descriptionsFolded(const std::vector<std::string>& jobs) {
    std::vector<std::string> out;
    out.reserve(jobs.size());
    for (const std::string& job : jobs)
        out.push_back(platform::foldedAscii(job));
    std::sort(out.begin(), out.end());
    return out;
}

// Drops the records of jobs not in the list; true when any went.
bool dropMissing(const std::vector<std::string>& jobs) {
    const std::vector<std::string> kept = descriptionsFolded(jobs);
    bool dropped = false;
    for (auto it = store.records.begin(); it != store.records.end();) {
        if (std::binary_search(kept.begin(), kept.end(), it->first)) {
            ++it;
            continue;
        }
        if (!store.path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(outputFolderOf(it->second.description), error);
        }
        it = store.records.erase(it);
        dropped = true;
    }
    return dropped;
}

// The job's folder in the output folder: its folded description with every byte but
// letters, digits, " ", "-" and "_" written as %XX, so that two jobs never share one and no
// description can name a path elsewhere; long ones are cut and told apart by a hash.
std::string outputFolderOf(const std::string& description) {
    const std::string folded = platform::foldedAscii(description);
    std::string name;
    for (const unsigned char c : folded) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            name += hex;
        }
    }
    if (name.size() > 200) {
        std::uint64_t hash = 1469598103934665603ull; // FNV-1a
        for (const unsigned char c : folded)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        name = name.substr(0, 180) + tail;
    }
    return OutputFolderFor(store.path) + "/" + name;
}

// The output files in a job's folder, newest first: their names sort as their starts.
std::vector<std::string> outputFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".txt") == 0)
            files.push_back(entry.path().string());
    }
    std::sort(files.rbegin(), files.rend());
    return files;
}

} // namespace

std::string FormatJobRecords(const std::vector<JobRecord>& records) {
    std::string out = kHeader + "\n";
    for (const JobRecord& record : records) {
        const JobResult& r = record.result;
        const bool ended = IsEndKind(r.kind);
        out += ResultKindWord(r.kind);
        out += '\t' + RecordTimeText(r.started);
        out += '\t' + (ended ? RecordTimeText(r.ended) : std::string("-"));
        out += '\t' + std::to_string(std::max(0, r.code));
        out += '\t' + std::to_string(std::max(0, r.running));
        out += '\t' + (record.lastStart ? RecordTimeText(*record.lastStart) : std::string("-"));
        out += '\t' + EscapedField(record.description);
        out += '\t' + EscapedField(r.reason);
        // Only a series of retries adds a field: a file of jobs without them keeps its form.
        if (r.attempt > 1 || r.retryAt)
            out += '\t' + attemptField(r);
        out += '\n';
    }
    return out;
}

std::vector<JobRecord> ParseJobRecords(const std::string& text) {
    std::vector<JobRecord> out;
    ForEachRecordLine(text, [&out](std::string_view line) {
        if (auto record = readRecord(line))
            out.push_back(std::move(*record));
    });
    return out;
}

const JobResult* LastResultOf(const std::string& description) {
    const JobRecord* record = recordOf(description);
    return record ? &record->result : nullptr;
}

namespace {

// "1:05" for 65 minutes, as the time keys write a time.
std::string hoursMinutes(std::int64_t minutes) {
    const std::int64_t rest = minutes % 60;
    return std::to_string(minutes / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string stoppedWords(const JobResult& r) {
    return "stopped after " + hoursMinutes(std::max(0, r.code) / 60) + " (" + r.reason + ")";
}

std::string briefWords(const JobResult& r) {
    switch (r.kind) {
    case JobResult::Kind::Exited:
        return "exit code " + std::to_string(r.code);
    case JobResult::Kind::Signalled:
        return "killed by signal " + std::to_string(r.code);
    case JobResult::Kind::NotStarted:
        return "could not start: " + r.reason;
    case JobResult::Kind::Stopped:
        return stoppedWords(r);
    case JobResult::Kind::Running:
    case JobResult::Kind::Skipped:
        break;
    }
    return r.reason;
}

// After retries, the last of them in brief and how many failed.
std::string withAttempts(const JobResult& r, std::string words) {
    if (r.retryAt)
        return words + ", retry " + std::to_string(r.attempt) + " of " + std::to_string(r.retries) +
               " at " + FormatShortTime(*r.retryAt);
    if (r.attempt > 1 && IsBadResult(r))
        return "failed " + std::to_string(r.attempt) + " times, last: " + words;
    return words;
}

} // namespace

std::string RunningWords(const JobResult& r, const DateTime& now) {
    if (r.limitMinutes <= 0)
        return "running";
    const std::int64_t ran = std::max<std::int64_t>(0, SecondsBetween(r.started, now)) / 60;
    return "running " + hoursMinutes(ran) + " of " + hoursMinutes(r.limitMinutes);
}

std::string BadEndWords(const JobResult& r) {
    return withAttempts(r, briefWords(r));
}

std::string ResultWords(const JobResult& r) {
    std::string words;
    switch (r.kind) {
    case JobResult::Kind::Running:
        if (r.running == 0)
            return "started at " + FormatShortTime(r.started) + ", end not seen";
        words = "running since " + FormatShortTime(r.started);
        break;
    case JobResult::Kind::Exited:
        words = r.code == 0 ? "ended OK at " + FormatShortTime(r.ended) + " (" +
                                  DurationWords(r.started, r.ended) + ")"
                            : "ended with exit code " + std::to_string(r.code) + " at " +
                                  FormatShortTime(r.ended);
        break;
    case JobResult::Kind::Signalled:
        words = "killed by signal " + std::to_string(r.code) + " at " + FormatShortTime(r.ended);
        break;
    case JobResult::Kind::NotStarted:
        words = "could not start: " + r.reason;
        break;
    case JobResult::Kind::Stopped:
        words = stoppedWords(r);
        break;
    case JobResult::Kind::Skipped:
        return r.reason;
    }
    if (r.attempt > 1 && !r.retryAt && IsBadResult(r))
        words = BadEndWords(r) + (IsEndKind(r.kind) ? " at " + FormatShortTime(r.ended) : "");
    else
        words = withAttempts(r, words);
    if (r.kind == JobResult::Kind::Running && r.running >= 2)
        words += " (" + std::to_string(r.running) + " runs overlap)";
    else if (r.kind != JobResult::Kind::Running && r.running >= 1)
        words += " (" + std::to_string(r.running) + (r.running == 1 ? " run" : " runs") +
                 " still running)";
    return words;
}

std::string DurationWords(const DateTime& from, const DateTime& to) {
    const std::int64_t seconds = std::max<std::int64_t>(0, SecondsBetween(from, to));
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::int64_t hours = minutes / 60;
    return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
}

bool IsBadResult(const JobResult& r) {
    return r.kind == JobResult::Kind::NotStarted || r.kind == JobResult::Kind::Signalled ||
           (r.kind == JobResult::Kind::Stopped && r.reason == kStoppedByLimit) ||
           (r.kind == JobResult::Kind::Exited && r.code != 0);
}

std::optional<DateTime> LastStartOf(const std::string& description) {
    const JobRecord* record = recordOf(description);
    return record ? record->lastStart : std::nullopt;
}

std::string ResultsFilePathFor(const std::string& taskFile) {
    return FileBeside(taskFile, "Ticklane.results");
}

std::string OutputFolderFor(const std::string& resultsFile) {
    return FileBeside(resultsFile, "Ticklane.output");
}

std::vector<std::string> OutputFilesOf(const std::string& description) {
    if (store.path.empty())
        return {};
    return outputFilesIn(outputFolderOf(description));
}

std::string NewOutputFileFor(const std::string& description, const DateTime& when) {
    if (store.path.empty())
        return {};
    const std::string folder = outputFolderOf(description);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return {};
    std::filesystem::permissions(OutputFolderFor(store.path), std::filesystem::perms::owner_all,
                                 error);
    std::vector<std::string> files = outputFilesIn(folder);
    for (std::size_t i = kKeptOutputRuns - 1; i < files.size(); ++i)
        std::filesystem::remove(files[i], error);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    // Runs started in one second are told apart by a number that sorts as they came.
    for (int n = 1; n < 1000; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, "%s_%03d.txt", stamp, n);
        const std::string path = folder + "/" + name;
        if (!std::filesystem::exists(path, error))
            return path;
    }
    return {};
}

std::vector<JobRecord> ReadJobResultsFile(const std::string& path) {
    return ParseJobRecords(ReadRecordFile(path));
}

void LoadJobResults(const std::string& path, const std::vector<std::string>& jobs) {
    store.records.clear();
    store.path = path;
    platform::RemoveStaleTemporaries(path);
    for (JobRecord& record : ReadJobResultsFile(path)) {
        // The runs an earlier Ticklane started are no longer watched by anyone, and the
        // retry it had pending died with it.
        record.result.running = 0;
        record.result.retryAt.reset();
        // One record a job: a later line of the same job wins.
        store.records[platform::foldedAscii(record.description)] = std::move(record);
    }
    if (dropMissing(jobs))
        save();
}

const std::string& JobResultsFile() {
    return store.path;
}

void PruneJobResults(const std::vector<std::string>& jobs) {
    if (dropMissing(jobs))
        save();
}

void ClearJobResults() {
    store = Store{};
}

void RecordJobStarted(const std::string& description, const DateTime& when) {
    JobRecord& record = recordFor(description);
    const int running = record.result.running + 1;
    record.result = JobResult{};
    record.result.kind = JobResult::Kind::Running;
    record.result.started = when;
    record.result.running = running;
    record.lastStart = when;
    save();
    tell(description, record.result);
}

void RecordJobStartFailed(const std::string& description, const DateTime& when,
                          const std::string& reason) {
    JobRecord& record = recordFor(description);
    const int running = record.result.running;
    record.result = JobResult{};
    record.result.kind = JobResult::Kind::NotStarted;
    record.result.started = when;
    record.result.reason = reason;
    record.result.running = running;
    save();
    tell(description, record.result);
}

void RecordJobEnded(const std::string& description, const DateTime& startedAt, const DateTime& when,
                    JobResult::Kind kind, int code, const std::string& reason, int attempt,
                    int retries, const std::optional<DateTime>& retryAt) {
    JobRecord& record = recordFor(description);
    const int running = std::max(0, record.result.running - 1);
    record.result = JobResult{};
    record.result.kind = kind;
    record.result.started = startedAt;
    record.result.ended = when;
    record.result.code = code;
    record.result.reason = reason;
    record.result.running = running;
    record.result.attempt = attempt;
    record.result.retries = retries;
    record.result.retryAt = retryAt;
    save();
    tell(description, record.result);
}

void RecordJobAttempt(const std::string& description, int attempt, int retries,
                      const std::optional<DateTime>& retryAt) {
    JobRecord& record = recordFor(description);
    record.result.attempt = attempt;
    record.result.retries = retries;
    record.result.retryAt = retryAt;
    save();
    tell(description, record.result);
}

void RecordJobLimit(const std::string& description, int limitMinutes) {
    JobRecord* record = recordOf(description);
    if (!record || record->result.kind != JobResult::Kind::Running)
        return;
    record->result.limitMinutes = limitMinutes;
    tell(description, record->result);
}
