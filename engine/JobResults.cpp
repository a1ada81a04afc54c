// SPDX-License-Identifier: MIT
#include "JobResults.h"
#include "JobState.h"

#include "DateTimeText.h"
#include "EngineObserver.h"
#include "RecordFile.h"
#include "RecordText.h"
#include "platform/FileService.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of the file: its name and the version of its form.
const std::string kHeader = "# Ticklane results 1";

struct Store {
    std::string path; // empty: nothing is written
    // By folded description, so that a job's record follows its section whatever the case.
    std::map<std::string, JobRecord> records;
    // The version of the file last read or written, which a write replaces and nothing else
    // (FileIdentity{}: no file); nullopt when it could not be read.
    std::optional<platform::FileIdentity> read;
    bool readTheirs = false;  // read is a version another program put in place meanwhile
    std::string writeFailure; // why the last write failed; empty when it went through
};
Store store;

std::string jobFolderName(const std::string& description);
platform::OwnFolder openOutputFolder(bool make);
bool isOutputFileName(std::string_view name);

// Looks up without creating, so asking after an unknown job leaves no empty record behind to be
// saved.
JobRecord* recordOf(const std::string& description) {
    const auto it = store.records.find(platform::foldedAscii(description));
    return it == store.records.end() ? nullptr : &it->second;
}

// Creates the record when there is none and takes over the spelling just given, so the file shows
// the latest letter case while the folded key stays the same.
JobRecord& recordFor(const std::string& description) {
    JobRecord& record = store.records[platform::foldedAscii(description)];
    record.description = description;
    return record;
}

// The map's order, by folded description, so the lines of the file keep their places from one save
// to the next.
std::vector<JobRecord> recordsInOrder() {
    std::vector<JobRecord> out;
    out.reserve(store.records.size());
    for (const auto& [key, record] : store.records)
        out.push_back(record);
    return out;
}

void tellWriteFailure(std::string failure) {
    if (failure == store.writeFailure)
        return; // told once
    store.writeFailure = std::move(failure);
    TellObservers(
        [](EngineObserver& observer) { observer.resultsWriteChanged(store.writeFailure); });
}

std::string writeFailureWords(int error) {
    return "Ticklane.results cannot be written (" + platform::ErrorText(error) + ")";
}

// Takes the version another program put in place as the file now is, with the records of
// `keys` (folded descriptions) as memory holds them, present or not, over it. False when it
// does not read.
bool takeTheirVersion(const std::vector<std::string>& keys) {
    std::string bytes;
    platform::FileIdentity id;
    timespec takenAt{};
    switch (platform::ReadRegularFile(store.path, bytes, id, takenAt)) {
    case platform::FileRead::Failed:
        return false;
    case platform::FileRead::Missing:
        store.read = platform::FileIdentity{};
        store.readTheirs = true;
        return true;
    case platform::FileRead::Ok:
        break;
    }
    std::map<std::string, JobRecord> theirs;
    for (JobRecord& record : ParseJobRecords(bytes)) {
        const std::string key = platform::foldedAscii(record.description);
        const auto ours = store.records.find(key);
        // Runs under way are this process's to count.
        record.result.running = ours == store.records.end() ? 0 : ours->second.result.running;
        theirs[key] = std::move(record);
    }
    for (const std::string& key : keys) {
        const auto ours = store.records.find(key);
        if (ours == store.records.end())
            theirs.erase(key);
        else
            theirs[key] = ours->second;
    }
    store.records = std::move(theirs);
    store.read = id;
    store.readTheirs = true;
    return true;
}

// Writes the records over the version last read, after a change to those of `keys` (folded
// descriptions). A write that fails keeps the records in memory, is told, and the next
// change writes them all again. A version another program put in place meanwhile gets the
// change made to it as it now is; one it made too lately is left for the next change.
void save(const std::vector<std::string>& keys) {
    if (store.path.empty())
        return;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (store.read && store.readTheirs &&
            platform::ModifiedWithin(*store.read, platform::kOutsideWriteSeconds))
            return;
        const std::string text = FormatJobRecords(recordsInOrder());
        platform::Replaced replaced;
        const bool written =
            store.read
                ? platform::ReplaceFileRead(store.path, text, platform::MissingFile::Create,
                                            *store.read, replaced)
                : platform::ReplaceFile(store.path, text, platform::MissingFile::Create, replaced);
        if (written) {
            store.read = replaced.after;
            store.readTheirs = false;
            tellWriteFailure({});
            return;
        }
        if (errno != ESTALE) {
            tellWriteFailure(writeFailureWords(errno));
            return;
        }
        if (!takeTheirVersion(keys))
            return; // it does not read: nothing is written over it
    }
}

void save(const std::string& description) {
    save(std::vector<std::string>{platform::foldedAscii(description)});
}

void tell(const std::string& description, const JobResult& result) {
    TellObservers(
        [&](EngineObserver& observer) { observer.jobResultChanged(description, result); });
}

// Writes the job's changed record and tells the window of it. What is told is a copy, as
// taking another program's version during the save replaces the records it was read from.
void saveAndTell(const std::string& description, JobResult result) {
    save(description);
    tell(description, result);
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
    // dropMissing searches this list with binary_search, which needs it sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// Removes a job's kept output from the output folder: only the files Ticklane wrote go, and
// the job's folder once that leaves it empty.
void removeKeptOutput(const platform::OwnFolder& top, const std::string& name) {
    const platform::OwnFolder job = top.openChild(name, false);
    for (const std::string& file : job.ownFiles(isOutputFileName))
        job.removeOwnFile(file);
    top.removeEmptyChild(name);
}

// Drops the records of jobs not in the list; returns the folded descriptions that went.
std::vector<std::string> dropMissing(const std::vector<std::string>& jobs) {
    if (store.records.empty())
        return {}; // nothing to drop: the jobs need not be folded and sorted
    const std::vector<std::string> kept = descriptionsFolded(jobs);
    std::vector<std::string> dropped;
    for (auto it = store.records.begin(); it != store.records.end();) {
        if (std::binary_search(kept.begin(), kept.end(), it->first)) {
            ++it;
            continue;
        }
        if (!store.path.empty())
            removeKeptOutput(openOutputFolder(false), jobFolderName(it->second.description));
        dropped.push_back(it->first);
        it = store.records.erase(it);
    }
    return dropped;
}

// The name of the job's folder in the output folder: its folded description with every
// byte but letters, digits, " ", "-" and "_" written as %XX, so that two jobs never share
// one and no description can name a path elsewhere; long ones are cut and told apart by a
// hash.
std::string jobFolderName(const std::string& description) {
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
    return name;
}

const char* const kOutputFolderName = "Ticklane.output";

// The folder a file lies in, as its path spells it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The output folder beside the loaded results file, refused unless it is Ticklane's own.
platform::OwnFolder openOutputFolder(bool make) {
    return platform::OwnFolder::openTop(folderOf(store.path), kOutputFolderName, make);
}

// Whether a name is one Ticklane gives an output file: "2026-12-21_17-00-05_001.txt", or
// once its run ended "..._001.exit-23.txt" or "..._001.signal-9.txt".
bool isOutputFileName(std::string_view name) {
    static constexpr std::string_view kShape = "dddd-dd-dd_dd-dd-dd_ddd";
    if (name.size() < kShape.size())
        return false;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? name[i] < '0' || name[i] > '9' : name[i] != kShape[i])
            return false;
    std::string_view tail = name.substr(kShape.size());
    if (tail == ".txt")
        return true;
    for (const std::string_view word : {std::string_view(".exit-"), std::string_view(".signal-")}) {
        if (tail.substr(0, word.size()) != word)
            continue;
        tail.remove_prefix(word.size());
        std::size_t digits = 0;
        while (digits < tail.size() && digits < 3 && tail[digits] >= '0' && tail[digits] <= '9')
            ++digits;
        return digits > 0 && tail.substr(digits) == ".txt";
    }
    return false;
}

// What a kept run's file name tells: "2027-01-02_03-20-45_001.txt" while the run goes on or
// when its end was not seen, "..._001.exit-23.txt" or "..._001.signal-9.txt" once it ended.
std::optional<KeptRun> keptRunOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    int year, month, day, hour, minute, second, number, consumed = 0;
    if (std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d_%3d%n", &year, &month, &day, &hour,
                    &minute, &second, &number, &consumed) != 7 ||
        consumed != 23)
        return std::nullopt;
    KeptRun run;
    run.file = path;
    run.started = DateTime{year, month, day, hour, minute, second};
    const std::string_view tail = std::string_view(name).substr(23);
    if (tail == ".txt")
        return run;
    for (const auto& [word, kind] : {std::pair{".exit-", JobResult::Kind::Exited},
                                     std::pair{".signal-", JobResult::Kind::Signalled}}) {
        const std::string_view prefix(word);
        if (tail.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view number = tail.substr(prefix.size());
        int code = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), code);
        if (error != std::errc() ||
            std::string_view(end, number.data() + number.size() - end) != ".txt")
            return std::nullopt;
        run.ended = kind;
        run.code = code;
        return run;
    }
    return std::nullopt;
}

// The output files in a job's folder, newest first: their names sort as their starts.
std::vector<std::string> outputFilesIn(const platform::OwnFolder& folder) {
    std::vector<std::string> files = folder.ownFiles(isOutputFileName);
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

// The pointer leads into the store. It follows later changes of the same job, but ends with the
// record when the job is pruned or the results are loaded anew or cleared.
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

// The result of one attempt, no retries counted, no later run running.
std::string oneRunWords(const JobResult& r, bool full) {
    const std::string runs = std::to_string(r.running);
    switch (r.kind) {
    case JobResult::Kind::Running:
        if (r.running == 0)
            return full ? "started at " + FormatShortTime(r.started) + ", end not seen"
                        : "end not seen";
        if (!full)
            return r.running >= 2 ? runs + " runs overlap" : "running";
        return "running since " + FormatShortTime(r.started) +
               (r.running >= 2 ? " (" + runs + " runs overlap)" : "");
    case JobResult::Kind::Exited:
        if (r.code == 0)
            return full ? "ended OK at " + FormatShortTime(r.ended) + " (" +
                              DurationWords(r.started, r.ended) + ")"
                        : "ended OK";
        return full ? "ended with exit code " + std::to_string(r.code) + " at " +
                          FormatShortTime(r.ended)
                    : "exit code " + std::to_string(r.code);
    case JobResult::Kind::Signalled:
        return "killed by signal " + std::to_string(r.code) +
               (full ? " at " + FormatShortTime(r.ended) : "");
    case JobResult::Kind::NotStarted:
        return full ? "could not start: " + r.reason : "could not start";
    case JobResult::Kind::Stopped:
        return stoppedWords(r);
    case JobResult::Kind::Skipped:
        return r.reason;
    }
    return r.reason;
}

// The last of a series of retries that all failed: "exit code 1", "could not start:
// ...", "stopped after 1:00 (time limit)", as "failed 3 times, last: ..." names it.
std::string lastFailureWords(const JobResult& r) {
    return r.kind == JobResult::Kind::NotStarted ? "could not start: " + r.reason
                                                 : oneRunWords(r, false);
}

} // namespace

std::string ResultWords(const JobResult& r, ResultForm form) {
    const bool full = form == ResultForm::Full;
    if (r.kind == JobResult::Kind::Running || r.kind == JobResult::Kind::Skipped)
        return oneRunWords(r, full);
    std::string words;
    if (r.retryAt) {
        // A retry is pending: the attempt that failed, and when the next comes.
        words = oneRunWords(r, full);
        words += full ? ", retry " + std::to_string(r.attempt) + " of " +
                            std::to_string(r.retries) + " at " + FormatShortTime(*r.retryAt)
                      : ", retry at " + FormatShortTime(*r.retryAt);
    } else if (r.attempt > 1 && IsBadResult(r)) {
        // The retries ran out: how many attempts failed, and the last of them.
        words = "failed " + std::to_string(r.attempt) + " times";
        if (full)
            words += ", last: " + lastFailureWords(r) +
                     (IsEndKind(r.kind) ? " at " + FormatShortTime(r.ended) : "");
    } else {
        words = oneRunWords(r, full);
    }
    // A run that ended while a later one goes on.
    const std::string runs = std::to_string(r.running);
    if (r.running >= 1)
        words += full ? " (" + runs + (r.running == 1 ? " run" : " runs") + " still running)"
                      : ", " + runs + " running";
    return words;
}

std::string LimitProgressWords(const DateTime& started, int limitMinutes, const DateTime& now) {
    const std::int64_t ran = std::max<std::int64_t>(0, SecondsBetween(started, now)) / 60;
    return hoursMinutes(ran) + " of " + hoursMinutes(limitMinutes);
}

std::string ResultWordsAt(const JobResult& r, const DateTime& now) {
    if (r.kind != JobResult::Kind::Running || r.running != 1 || r.limitMinutes <= 0)
        return ResultWords(r, ResultForm::Brief);
    return "running " + LimitProgressWords(r.started, r.limitMinutes, now);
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

// Differs from result.started, which for a failed start holds the time of the attempt. A failure
// leaves lastStart as it was.
std::optional<DateTime> LastStartOf(const std::string& description) {
    const JobRecord* record = recordOf(description);
    return record ? record->lastStart : std::nullopt;
}

std::string ResultsFilePathFor(const std::string& taskFile) {
    return FileBeside(taskFile, "Ticklane.results");
}

std::string OutputFolderFor(const std::string& resultsFile) {
    return FileBeside(resultsFile, kOutputFolderName);
}

std::vector<std::string> OutputFilesOf(const std::string& description) {
    if (store.path.empty())
        return {};
    const std::string name = jobFolderName(description);
    std::vector<std::string> files = outputFilesIn(openOutputFolder(false).openChild(name, false));
    const std::string folder = OutputFolderFor(store.path) + "/" + name + "/";
    for (std::string& file : files)
        file.insert(0, folder);
    return files;
}

std::vector<KeptRun> KeptRunsOf(const std::string& description) {
    std::vector<KeptRun> runs;
    for (const std::string& file : OutputFilesOf(description)) {
        if (runs.size() == kKeptOutputRuns)
            break;
        if (auto run = keptRunOf(file))
            runs.push_back(std::move(*run));
    }
    return runs;
}

KeptRun KeptRunNow(const KeptRun& run) {
    std::error_code error;
    if (run.ended || std::filesystem::exists(run.file, error) || run.file.size() < 4)
        return run;
    // "..._001.txt" became "..._001.exit-23.txt" (or ".signal-9.txt").
    const std::string stem = run.file.substr(0, run.file.size() - 4) + ".";
    const std::filesystem::path folder = std::filesystem::path(run.file).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string path = entry.path().string();
        if (path.compare(0, stem.size(), stem) == 0)
            if (auto marked = keptRunOf(path))
                return *marked;
    }
    return run;
}

std::string KeptOutputFileNow(const std::string& description, const std::string& fileAtStart) {
    const std::string name = std::filesystem::path(fileAtStart).filename().string();
    if (!isOutputFileName(name))
        return {};
    // "..._001." begins the name of that run's file, marked or not.
    const std::string stem = name.substr(0, name.find('.') + 1);
    for (const std::string& file : OutputFilesOf(description))
        if (std::filesystem::path(file).filename().string().compare(0, stem.size(), stem) == 0)
            return file;
    return {};
}

void MarkOutputEnded(const std::string& file, JobResult::Kind kind, int code) {
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    const std::optional<KeptRun> run = keptRunOf(name);
    if (!run || run->ended)
        return;
    // Renamed by descriptor in a folder that is no link, and only a regular file of the
    // user's: a link put in the place of either meanwhile is refused, not followed.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
        const std::string word = kind == JobResult::Kind::Signalled ? ".signal-" : ".exit-";
        const std::string marked =
            name.substr(0, name.size() - 4) + word + std::to_string(code) + ".txt";
        // No other run's file has this name: the name before it is this run's own.
        ::renameat(folder, name.c_str(), folder, marked.c_str());
    }
    ::close(folder);
}

std::string EndInBrief(JobResult::Kind kind, int code) {
    JobResult ended;
    ended.kind = kind;
    ended.code = code;
    return ResultWords(ended, ResultForm::Brief);
}

std::string RunStartWords(const DateTime& started, const DateTime& now) {
    const std::string time = FormatShortTime(started);
    const DateTime today = MidnightOf(now);
    const DateTime day = MidnightOf(started);
    const std::int64_t daysBack = SecondsBetween(day, today) / kSecondsPerDay;
    if (daysBack == 0)
        return time + " today";
    if (daysBack == 1)
        return time + " yesterday";
    if (daysBack >= 2 && daysBack < 7)
        return time + " " + FormatWeekday(started);
    return time + " on " + std::to_string(started.month) + "/" + std::to_string(started.day) + "/" +
           std::to_string(started.year);
}

NewOutput NewOutputFileFor(const std::string& description, const DateTime& when) {
    NewOutput out;
    if (store.path.empty())
        return out;
    const platform::OwnFolder top = openOutputFolder(true);
    if (!top.ok()) {
        out.refusal = platform::RefusalWords(top, kOutputFolderName);
        return out;
    }
    const std::string name = jobFolderName(description);
    platform::OwnFolder folder = top.openChild(name, true);
    if (!folder.ok()) {
        out.refusal = platform::RefusalWords(folder, std::string(kOutputFolderName) + "/" + name);
        return out;
    }
    const std::vector<std::string> files = outputFilesIn(folder);
    for (std::size_t i = kKeptOutputRuns - 1; i < files.size(); ++i)
        folder.removeOwnFile(files[i]);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", when.year, when.month,
                  when.day, when.hour, when.minute, when.second);
    // Runs started in one second are told apart by a number that sorts as they came.
    for (int n = 1; n < 1000; ++n) {
        char file[48];
        std::snprintf(file, sizeof file, "%s_%03d.txt", stamp, n);
        // An ended run's file bears its end after the number: "..._001.exit-23.txt".
        const std::string_view stem(file, std::strlen(file) - 3);
        const bool taken = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            return f.compare(0, stem.size(), stem) == 0;
        });
        if (!taken && folder.isFree(file)) {
            out.name = file;
            out.path = OutputFolderFor(store.path) + "/" + name + "/" + file;
            out.folder = std::move(folder);
            return out;
        }
    }
    return out;
}

std::vector<JobRecord> ReadJobResultsFile(const std::string& path) {
    return ParseJobRecords(ReadRecordFile(path));
}

void LoadJobResults(const std::string& path, const std::vector<std::string>& jobs) {
    store.records.clear();
    store.path = path;
    platform::RemoveStaleTemporaries(path);
    std::vector<std::string> unwatched;
    std::string bytes;
    platform::FileIdentity id;
    timespec takenAt{};
    const platform::FileRead read = platform::ReadRegularFile(path, bytes, id, takenAt);
    store.read = read == platform::FileRead::Ok        ? std::optional(id)
                 : read == platform::FileRead::Missing ? std::optional(platform::FileIdentity{})
                                                       : std::nullopt;
    store.readTheirs = false;
    // Known before any write: a catch-up must not start what could not be kept on record.
    tellWriteFailure(ResultsWriteRefusal(path));
    if (read != platform::FileRead::Ok)
        bytes.clear();
    for (JobRecord& record : ParseJobRecords(bytes)) {
        // The runs an earlier Ticklane started are no longer watched by anyone, and the
        // retry it had pending died with it.
        if (record.result.running != 0 || record.result.retryAt)
            unwatched.push_back(platform::foldedAscii(record.description));
        record.result = UnfollowedResult(std::move(record.result));
        // One record a job: a later line of the same job wins.
        store.records[platform::foldedAscii(record.description)] = std::move(record);
    }
    std::vector<std::string> changed = dropMissing(jobs);
    changed.insert(changed.end(), unwatched.begin(), unwatched.end());
    if (!changed.empty())
        save(changed);
}

const std::string& JobResultsFile() {
    return store.path;
}

void PruneJobResults(const std::vector<std::string>& jobs) {
    if (const auto dropped = dropMissing(jobs); !dropped.empty())
        save(dropped);
}

void ClearJobResults() {
    // Forgets the path as well, so later changes are not written. The file and the output folders
    // stay on disk.
    store = Store{};
}

void CarryJobResults(const std::string& from, const std::string& to) {
    if (store.path.empty())
        return;
    const std::string fromKey = platform::foldedAscii(from);
    const std::string toKey = platform::foldedAscii(to);
    const auto found = store.records.find(fromKey);
    const std::string fromName = jobFolderName(from);
    const std::string toName = jobFolderName(to);
    // Moved inside the output folder by descriptor, and only when that folder is Ticklane's.
    if (const platform::OwnFolder top = openOutputFolder(false); top.ok() && fromName != toName) {
        removeKeptOutput(top, toName); // a deleted job's of that name
        ::renameat(top.fd(), fromName.c_str(), top.fd(), toName.c_str());
    }
    if (found == store.records.end()) {
        if (store.records.erase(toKey) != 0)
            save(std::vector<std::string>{toKey});
        return;
    }
    JobRecord record = std::move(found->second);
    store.records.erase(found);
    record.description = to;
    store.records[toKey] = std::move(record);
    save(std::vector<std::string>{fromKey, toKey});
}

const std::string& JobResultsWriteFailure() {
    return store.writeFailure;
}

std::string ResultsWriteRefusal(const std::string& path) {
    const bool exists = platform::FileIdentityOf(path).has_value();
    int refusal = platform::ReplaceRefusal(path, exists);
    // Every write makes its new file in the folder first.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (refusal == 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        refusal = errno;
    return refusal == 0 ? std::string() : writeFailureWords(refusal);
}

void RecordJobStarted(const std::string& description, const DateTime& when) {
    JobRecord& record = recordFor(description);
    const int running = record.result.running + 1;
    record.result = JobResult{};
    record.result.kind = JobResult::Kind::Running;
    record.result.started = when;
    record.result.running = running;
    record.lastStart = when;
    saveAndTell(description, record.result);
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
    saveAndTell(description, record.result);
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
    saveAndTell(description, record.result);
}

void RecordJobAttempt(const std::string& description, int attempt, int retries,
                      const std::optional<DateTime>& retryAt) {
    JobRecord& record = recordFor(description);
    record.result.attempt = attempt;
    record.result.retries = retries;
    record.result.retryAt = retryAt;
    saveAndTell(description, record.result);
}

void RecordJobLimit(const std::string& description, int limitMinutes) {
    JobRecord* record = recordOf(description);
    if (!record || record->result.kind != JobResult::Kind::Running)
        return;
    record->result.limitMinutes = limitMinutes;
    tell(description, record->result);
}
