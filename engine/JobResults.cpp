// SPDX-License-Identifier: MIT
#include "JobResults.h"

#include "DateTimeText.h"
#include "MainWindowLink.h"
#include "platform/FileService.h"
#include "profile/text/AsciiCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>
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

void tellWriteFailure(std::string failure) {
    if (failure == store.writeFailure)
        return; // told once
    store.writeFailure = std::move(failure);
    if (MainWindowLink* window = mainWindow())
        window->resultsWriteChanged(store.writeFailure);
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
    if (MainWindowLink* window = mainWindow())
        window->jobResultChanged(description, result);
}

// The time as the file keeps it: "2026-12-25T17:03:00".
std::string timeText(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Reads "2026-12-25T17:03:00" exactly: digits where digits go, nothing else.
std::optional<DateTime> readTime(const std::string& text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
            return std::nullopt;
    const auto number = [&text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    DateTime t{number(0, 4),  number(5, 2),  number(8, 2),
               number(11, 2), number(14, 2), number(17, 2)};
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

// Tabs, line breaks and backslashes in a field are written as \t, \n, \r and \\.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

const char* kindWord(JobResult::Kind kind) {
    switch (kind) {
    case JobResult::Kind::Running:
        return "running";
    case JobResult::Kind::Exited:
        return "exited";
    case JobResult::Kind::Signalled:
        return "signalled";
    case JobResult::Kind::NotStarted:
        return "not-started";
    }
    return "running";
}

std::optional<JobResult::Kind> kindOf(const std::string& word) {
    for (const auto kind : {JobResult::Kind::Running, JobResult::Kind::Exited,
                            JobResult::Kind::Signalled, JobResult::Kind::NotStarted})
        if (word == kindWord(kind))
            return kind;
    return std::nullopt;
}

std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<int> readInt(const std::string& text) {
    if (text.empty() || text.size() > 9) // fits an int: exit codes, signals and counts do
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<JobRecord> readRecord(const std::string& line) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f.size() != 8)
        return std::nullopt;
    JobRecord record;
    const auto kind = kindOf(f[0]);
    const auto started = readTime(f[1]);
    const auto code = readInt(f[3]);
    const auto running = readInt(f[4]);
    const auto description = unescaped(f[6]);
    const auto reason = unescaped(f[7]);
    if (!kind || !started || !code || !running || !description || description->empty() || !reason)
        return std::nullopt;
    record.result.running = *running;
    record.result.kind = *kind;
    record.result.started = *started;
    record.result.code = *code;
    record.result.reason = *reason;
    record.description = *description;
    if (*kind == JobResult::Kind::Exited || *kind == JobResult::Kind::Signalled) {
        const auto ended = readTime(f[2]);
        if (!ended)
            return std::nullopt;
        record.result.ended = *ended;
    }
    if (f[5] != "-") {
        const auto lastStart = readTime(f[5]);
        if (!lastStart)
            return std::nullopt;
        record.lastStart = *lastStart;
    }
    return record;
}

std::string durationWords(const DateTime& from, const DateTime& to) {
    const std::int64_t seconds = std::max<std::int64_t>(0, SecondsBetween(from, to));
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    const std::int64_t hours = minutes / 60;
    return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
}

std::vector<std::string> descriptionsFolded(const std::vector<std::string>& jobs) {
    std::vector<std::string> out;
    out.reserve(jobs.size());
    for (const std::string& job : jobs)
        out.push_back(platform::foldedAscii(job));
    std::sort(out.begin(), out.end());
    return out;
}

// Drops the records of jobs not in the list; returns the folded descriptions that went.
std::vector<std::string> dropMissing(const std::vector<std::string>& jobs) {
    const std::vector<std::string> kept = descriptionsFolded(jobs);
    std::vector<std::string> dropped;
    for (auto it = store.records.begin(); it != store.records.end();) {
        if (std::binary_search(kept.begin(), kept.end(), it->first)) {
            ++it;
            continue;
        }
        if (!store.path.empty()) {
            std::error_code error;
            std::filesystem::remove_all(outputFolderOf(it->second.description), error);
        }
        dropped.push_back(it->first);
        it = store.records.erase(it);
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
        const bool ended =
            r.kind == JobResult::Kind::Exited || r.kind == JobResult::Kind::Signalled;
        out += kindWord(r.kind);
        out += '\t' + timeText(r.started);
        out += '\t' + (ended ? timeText(r.ended) : std::string("-"));
        out += '\t' + std::to_string(std::max(0, r.code));
        out += '\t' + std::to_string(std::max(0, r.running));
        out += '\t' + (record.lastStart ? timeText(*record.lastStart) : std::string("-"));
        out += '\t' + escaped(record.description);
        out += '\t' + escaped(r.reason);
        out += '\n';
    }
    return out;
}

std::vector<JobRecord> ParseJobRecords(const std::string& text) {
    std::vector<JobRecord> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its line break was cut off by a crash: it may be torn.
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (auto record = readRecord(line))
            out.push_back(std::move(*record));
    }
    return out;
}

const JobResult* LastResultOf(const std::string& description) {
    const JobRecord* record = recordOf(description);
    return record ? &record->result : nullptr;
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
                                  durationWords(r.started, r.ended) + ")"
                            : "ended with exit code " + std::to_string(r.code) + " at " +
                                  FormatShortTime(r.ended);
        break;
    case JobResult::Kind::Signalled:
        words = "killed by signal " + std::to_string(r.code) + " at " + FormatShortTime(r.ended);
        break;
    case JobResult::Kind::NotStarted:
        words = "could not start: " + r.reason;
        break;
    }
    if (r.kind == JobResult::Kind::Running && r.running >= 2)
        words += " (" + std::to_string(r.running) + " runs overlap)";
    else if (r.kind != JobResult::Kind::Running && r.running >= 1)
        words += " (" + std::to_string(r.running) + (r.running == 1 ? " run" : " runs") +
                 " still running)";
    return words;
}

bool IsBadResult(const JobResult& r) {
    return r.kind == JobResult::Kind::NotStarted || r.kind == JobResult::Kind::Signalled ||
           (r.kind == JobResult::Kind::Exited && r.code != 0);
}

std::optional<DateTime> LastStartOf(const std::string& description) {
    const JobRecord* record = recordOf(description);
    return record ? record->lastStart : std::nullopt;
}

std::string ResultsFilePathFor(const std::string& taskFile) {
    const std::size_t slash = taskFile.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : taskFile.substr(0, slash);
    return folder + "/Ticklane.results";
}

std::string OutputFolderFor(const std::string& resultsFile) {
    const std::size_t slash = resultsFile.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : resultsFile.substr(0, slash);
    return folder + "/Ticklane.output";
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
    std::string bytes;
    platform::FileIdentity id;
    timespec takenAt{};
    if (platform::ReadRegularFile(path, bytes, id, takenAt) != platform::FileRead::Ok)
        return {};
    return ParseJobRecords(bytes);
}

void LoadJobResults(const std::string& path, const std::vector<std::string>& jobs) {
    store.records.clear();
    store.path = path;
    platform::RemoveStaleTemporaries(path);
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
        // The runs an earlier Ticklane started are no longer watched by anyone.
        record.result.running = 0;
        // One record a job: a later line of the same job wins.
        store.records[platform::foldedAscii(record.description)] = std::move(record);
    }
    if (const auto dropped = dropMissing(jobs); !dropped.empty())
        save(dropped);
}

const std::string& JobResultsFile() {
    return store.path;
}

void PruneJobResults(const std::vector<std::string>& jobs) {
    if (const auto dropped = dropMissing(jobs); !dropped.empty())
        save(dropped);
}

void ClearJobResults() {
    store = Store{};
}

void CarryJobResults(const std::string& from, const std::string& to) {
    if (store.path.empty())
        return;
    const std::string fromKey = platform::foldedAscii(from);
    const std::string toKey = platform::foldedAscii(to);
    const auto found = store.records.find(fromKey);
    if (fromKey != toKey) {
        std::error_code error;
        const std::string target = outputFolderOf(to);
        std::filesystem::remove_all(target, error); // a deleted job's of that name
        std::filesystem::rename(outputFolderOf(from), target, error);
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
    save(description);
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
    save(description);
    tell(description, record.result);
}

void RecordJobEnded(const std::string& description, const DateTime& startedAt, const DateTime& when,
                    JobResult::Kind kind, int code) {
    JobRecord& record = recordFor(description);
    const int running = std::max(0, record.result.running - 1);
    record.result = JobResult{};
    record.result.kind = kind;
    record.result.started = startedAt;
    record.result.ended = when;
    record.result.code = code;
    record.result.running = running;
    save(description);
    tell(description, record.result);
}
