// SPDX-License-Identifier: MIT
// What the run history costs: the bytes a run takes in Ticklane.history and in memory, the
// two writes a run makes (its start and its end) with 50 jobs and with 1,000 jobs of 50 runs
// kept each, the one write of a tick that starts 100 of 1,000 jobs, reading such a file, and
// opening the History window over every job's runs at 50 jobs x 50 runs (offscreen), until
// its rows are laid out.
#include "engine/DateTimeText.h"
#include "engine/RunHistory.h"
#include "platform/ProgramFolder.h"
#include "ui/history/frmHistory.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using platform::DateTime;

// A folder of its own for a benchmark's files, removed after it.
class Folder {
public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ticklane-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<std::string> jobNames(int jobs) {
    std::vector<std::string> names;
    for (int i = 1; i <= jobs; ++i)
        names.push_back("Nightly backup " + std::to_string(i));
    return names;
}

// A history of `runs` runs of each job, every one due at its time, started seconds later
// and ended OK minutes after, one a day.
void fillHistory(const std::string& path, const std::vector<std::string>& jobs, int runs) {
    std::vector<HistoryRun> all;
    all.reserve(jobs.size() * static_cast<std::size_t>(runs));
    for (const std::string& job : jobs)
        for (int day = 0; day < runs; ++day) {
            HistoryRun run;
            run.description = job;
            run.by = kByTime;
            const DateTime due = AddSeconds(DateTime{2026, 1, 1, 2, 30, 0}, day * 86400);
            run.due = due;
            run.result.kind = JobResult::Kind::Exited;
            run.result.started = AddSeconds(due, 3);
            run.result.ended = AddSeconds(due, 184);
            all.push_back(run);
        }
    std::filesystem::remove(path);
    FILE* file = std::fopen(path.c_str(), "w");
    const std::string text = FormatRunHistory(all);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void BM_HistoryRunWrites(benchmark::State& state) {
    Folder folder;
    const auto jobs = jobNames(static_cast<int>(state.range(0)));
    const std::string path = folder.file("Ticklane.history");
    fillHistory(path, jobs, 50);
    const std::size_t before = mallinfo2().uordblks;
    LoadRunHistory(path, jobs, 50);
    // What memory holds of the runs, counted by the allocator.
    state.counters["memory_bytes_a_run"] = static_cast<double>(mallinfo2().uordblks - before) /
                                           (static_cast<double>(jobs.size()) * 50);
    DateTime when{2026, 3, 1, 2, 30, 0};
    for (auto _ : state) {
        // A start and an end, each writing the whole file; the oldest run goes.
        const RunId id = RecordRunStarted(jobs[7], when, when, kByTime, {});
        RecordRunEnded(id, AddSeconds(when, 60), JobResult::Kind::Exited, 0);
        when = AddSeconds(when, 86400);
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["file_bytes"] = bytes;
    state.counters["bytes_a_run"] = bytes / (static_cast<double>(jobs.size()) * 50);
    ClearRunHistory();
}
BENCHMARK(BM_HistoryRunWrites)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

// A tick that starts 100 jobs at once: their starts enter the history in one write.
void BM_HistoryTickOf100Starts(benchmark::State& state) {
    Folder folder;
    const auto jobs = jobNames(static_cast<int>(state.range(0)));
    const std::string path = folder.file("Ticklane.history");
    fillHistory(path, jobs, 50);
    LoadRunHistory(path, jobs, 50);
    DateTime when{2026, 3, 1, 2, 30, 0};
    for (auto _ : state) {
        const RunHistoryBatch tick;
        for (int i = 0; i < 100; ++i)
            RecordRunStarted(jobs[static_cast<std::size_t>(i)], when, when, kByTime, {});
        when = AddSeconds(when, 86400);
    }
    ClearRunHistory();
}
BENCHMARK(BM_HistoryTickOf100Starts)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HistoryRead(benchmark::State& state) {
    Folder folder;
    const auto jobs = jobNames(static_cast<int>(state.range(0)));
    const std::string path = folder.file("Ticklane.history");
    fillHistory(path, jobs, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadRunHistoryFile(path));
}
BENCHMARK(BM_HistoryRead)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_HistoryWindowOpen(benchmark::State& state) {
    Folder folder;
    platform::setProgramFolder(folder.path());
    const auto jobs = jobNames(static_cast<int>(state.range(0)));
    const std::string path = folder.file("Ticklane.history");
    fillHistory(path, jobs, 50);
    LoadRunHistory(path, jobs, 50);
    for (auto _ : state) {
        auto* window = new frmHistory({});
        window->show();
        // Until its rows are laid out and painted, as a user first sees them.
        window->findChild<QTableView*>()->viewport()->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        delete window;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    ClearRunHistory();
    platform::setProgramFolder({});
}
BENCHMARK(BM_HistoryWindowOpen)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
