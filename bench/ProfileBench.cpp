// SPDX-License-Identifier: MIT
// Run a Release build. Every load iteration first moves the file's modification time on
// (outside the timing), so the kept image of the profile operations and QSettings' own
// cache of parsed files are both cold: each load reads and parses the whole file.
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "profile/text/ProfileText.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One job as a task file holds it: a section with the customary nine entries.
std::string taskFile(int jobs) {
    static const char* const days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                       "Friday", "Saturday", "Sunday"};
    std::string text;
    for (int i = 1; i <= jobs; ++i) {
        text += "[Backup job " + std::to_string(i) + "]\n";
        text += "CommandLine=/usr/bin/rsync -a /home/user/project" + std::to_string(i) +
                " /srv/backup --log-file=/var/log/b" + std::to_string(i) + ".log\n";
        text += "WindowMode=" + std::to_string(i % 7) + "\n";
        for (int d = 0; d < 7; ++d)
            text += std::string(days[d]) + "=" +
                    ((i + d) % 3 ? std::to_string(1 + (i + d) % 12) + ":" +
                                       std::to_string(10 + i % 50) + ":00 PM"
                                 : std::string()) +
                    "\n";
        text += "HasRunToday=False\n\n";
    }
    return text;
}

// The folder of the generated files, removed at exit.
class Files {
public:
    Files() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ticklane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        dir_ = pattern;
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The task file of that many jobs, written on first use.
    const std::string& tasks(int jobs) {
        auto it = paths_.find(jobs);
        if (it == paths_.end()) {
            const std::string path = dir_ + "/Ticklane-" + std::to_string(jobs) + ".ini";
            std::ofstream(path, std::ios::binary) << taskFile(jobs);
            it = paths_.emplace(jobs, path).first;
        }
        return it->second;
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::map<int, std::string> paths_;
};

Files& files() {
    static Files f;
    return f;
}

// Moves the modification time on by a millisecond, so that every cache sees a new file.
void touch(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        std::abort();
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec += 1000000;
    if (times[1].tv_nsec >= 1000000000) {
        times[1].tv_nsec -= 1000000000;
        ++times[1].tv_sec;
    }
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void fileCounters(benchmark::State& state, const std::string& path) {
    const auto bytes = std::filesystem::file_size(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_kB"] = static_cast<double>(bytes) / 1024.0;
}

void BM_LoadModel(benchmark::State& state) {
    const std::string& path = files().tasks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        touch(path);
        state.ResumeTiming();
        IniFile f;
        f.setName(path);
        if (f.Count() != state.range(0))
            state.SkipWithError("the model did not load every job");
        benchmark::DoNotOptimize(f.Count());
    }
    fileCounters(state, path);
}

// The platform's share of a load: the name list and every section's block, as the model
// asks for them, without building the model's objects; the second argument 1 reads
// inside a ProfileReadScope (one check of the file instead of one per section).
void BM_ReadOperations(benchmark::State& state) {
    const std::string& path = files().tasks(static_cast<int>(state.range(0)));
    std::vector<char> names(1024);
    std::vector<char> block(1024);
    for (auto _ : state) {
        state.PauseTiming();
        touch(path);
        state.ResumeTiming();
        std::optional<platform::ProfileReadScope> scope;
        if (state.range(1))
            scope.emplace(path);
        std::uint32_t n = 0;
        for (;;) {
            n = platform::GetPrivateProfileSectionNamesA(
                names.data(), static_cast<std::uint32_t>(names.size()), path);
            if (n != names.size() - 2)
                break;
            names.resize(names.size() * 2);
        }
        std::size_t chars = 0;
        for (const char* p = names.data(); p < names.data() + n; p += std::strlen(p) + 1)
            chars += platform::GetPrivateProfileSectionA(p, block.data(), 1024, path);
        benchmark::DoNotOptimize(chars);
    }
    fileCounters(state, path);
}

// The baseline: read the file and split it into lines. With a second argument of 1 each
// line is kept as a string of its own, what a reader that holds the file's text line by
// line pays at the least; with 0 one string is reused.
void BM_SplitLines(benchmark::State& state) {
    const std::string& path = files().tasks(static_cast<int>(state.range(0)));
    const bool keep = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch(path);
        state.ResumeTiming();
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> kept;
        std::size_t chars = 0;
        for (std::string line; std::getline(in, line);) {
            chars += line.size();
            if (keep)
                kept.push_back(line);
        }
        benchmark::DoNotOptimize(chars);
        benchmark::DoNotOptimize(kept.data());
    }
    fileCounters(state, path);
}

// The floor: the file in one read() and its lines counted with memchr.
void BM_ReadOnce(benchmark::State& state) {
    const std::string& path = files().tasks(static_cast<int>(state.range(0)));
    std::string bytes(std::filesystem::file_size(path), '\0');
    for (auto _ : state) {
        state.PauseTiming();
        touch(path);
        state.ResumeTiming();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, bytes.data(), bytes.size());
        if (fd >= 0)
            ::close(fd);
        if (n != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("the read failed");
        std::size_t lines = 0;
        for (const char *p = bytes.data(), *end = p + bytes.size();
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    fileCounters(state, path);
}

void BM_QSettings(benchmark::State& state) {
    const std::string& path = files().tasks(static_cast<int>(state.range(0)));
    const QString qpath = QString::fromStdString(path);
    for (auto _ : state) {
        state.PauseTiming();
        touch(path);
        state.ResumeTiming();
        QSettings settings(qpath, QSettings::IniFormat);
        const QStringList groups = settings.childGroups();
        qsizetype chars = 0;
        for (const QString& group : groups) {
            settings.beginGroup(group);
            for (const QString& key : settings.childKeys())
                chars += settings.value(key).toString().size();
            settings.endGroup();
        }
        if (groups.size() != state.range(0))
            state.SkipWithError("QSettings did not read every job");
        benchmark::DoNotOptimize(chars);
    }
    fileCounters(state, path);
}

// Sets the file's modification time an hour back: a file that changed that long before it
// was read is one whose kept image can be trusted.
void age(const std::string& path) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// One entry written back into the 10,000-job file, as the tick does after a start. With
// argument 0 the file was read just before and had not changed for long, as for the first
// start after the task file was loaded (a smaller file's kept image would serve; an image
// this big is let go after the read); with 1 no image can serve (another file was read in
// between, or the file changed within the last two seconds, as after an earlier start).
// Either way the save reads and parses the task file again first.
void BM_ItemSave(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const std::string path = files().file(cold ? "save-cold.ini" : "save.ini");
    std::filesystem::copy_file(files().tasks(10000), path,
                               std::filesystem::copy_options::overwrite_existing);
    IniFile f;
    f.setName(path);
    IniItem& flag = f.Item(5000).Item("HasRunToday");
    std::vector<char> names(1 << 20);
    bool on = false;
    for (auto _ : state) {
        state.PauseTiming();
        platform::ResetProfileCache();
        if (!cold) {
            age(path);
            platform::GetPrivateProfileSectionNamesA(
                names.data(), static_cast<std::uint32_t>(names.size()), path);
        }
        state.ResumeTiming();
        on = !on;
        flag.Value = on ? "True" : "False";
        if (!flag.Save())
            state.SkipWithError("the write failed");
    }
    fileCounters(state, path);
}

// Removing a section whose name the file holds n times, each copy closed by a comment that
// stays: one pass, linear in n.
void BM_RemoveSameNamedSections(benchmark::State& state) {
    const auto n = state.range(0);
    std::string text;
    for (std::int64_t i = 0; i < n; ++i)
        text += "[Dup]\nk=" + std::to_string(i) + "\n; note " + std::to_string(i) + "\n";
    text += "[Keep]\nx=1\n";
    for (auto _ : state) {
        state.PauseTiming();
        platform::ProfileText profile = platform::ProfileText::parse(text);
        state.ResumeTiming();
        benchmark::DoNotOptimize(profile.removeSection("dup"));
    }
    state.SetComplexityN(n);
}

// The floor for any safe save: the same bytes to a temporary file, fsync, rename.
// The editor's whole-file save of a 10,000-job file: every section into one held image,
// replaced once.
void BM_FileSave(benchmark::State& state) {
    const std::string path = files().file("whole.ini");
    std::filesystem::copy_file(files().tasks(10000), path,
                               std::filesystem::copy_options::overwrite_existing);
    age(path); // copied over the last run's file: not a change of just now
    IniFile f;
    f.setName(path);
    IniItem& flag = f.Item(5000).Item("HasRunToday");
    bool on = false;
    for (auto _ : state) {
        on = !on;
        flag.Value = on ? "True" : "False";
        f.Save();
    }
    fileCounters(state, path);
}

void BM_PlainAtomicReplace(benchmark::State& state) {
    const std::string path = files().file("plain.ini");
    std::filesystem::copy_file(files().tasks(10000), path,
                               std::filesystem::copy_options::overwrite_existing);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    const std::string temp = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0)
            state.SkipWithError("the write failed");
    }
    fileCounters(state, path);
}

} // namespace

BENCHMARK(BM_ReadOnce)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOperations)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadModel)->Arg(50)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettings)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAtomicReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSameNamedSections)
    ->RangeMultiplier(4)
    ->Range(1000, 64000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
