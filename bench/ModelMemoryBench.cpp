// SPDX-License-Identifier: MIT
// What each job costs in memory once loaded: the profile model (sections, entries, their
// indexes) and the main window's job list rows, counted by the allocator (mallinfo2: bytes
// in use, before and after), against the task file's own bytes a job; then the model again
// once every job's flag was set, as the ticks of a day set them.
#include "profile/IniFile.h"
#include "ui/main/JobListModel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

// The jobs of the window's benchmark: nine entries each.
std::string writeTaskFile(const std::string& folder, int jobs) {
    const std::string path = folder + "/Ticklane-" + std::to_string(jobs) + ".ini";
    std::ofstream out(path, std::ios::binary);
    for (int i = 1; i <= jobs; ++i) {
        out << "[Job " << i << "]\nCommandLine=/usr/bin/true " << i << "\nWindowMode=1\n";
        for (const char* day :
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            out << day << "=5:00:00 PM\n";
        out << "HasRunToday=False\n\n";
    }
    return path;
}

std::size_t bytesInUse() {
    return mallinfo2().uordblks;
}

void BM_ModelMemory(benchmark::State& state) {
    const int jobs = static_cast<int>(state.range(0));
    std::string folder =
        (std::filesystem::temp_directory_path() / "ticklane-memory-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    const std::string path = writeTaskFile(folder, jobs);
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    double modelBytes = 0;
    double rowBytes = 0;
    double flaggedBytes = 0;
    for (auto _ : state) {
        const std::size_t start = bytesInUse();
        auto tasks = std::make_unique<IniFile>();
        tasks->setName(path);
        const std::size_t loaded = bytesInUse();
        JobListModel rows{QIcon()};
        rows.beginFill();
        for (iniSection& job : *tasks)
            rows.append(job.Name);
        rows.endFill();
        modelBytes = static_cast<double>(loaded - start);
        rowBytes = static_cast<double>(bytesInUse() - loaded);
        benchmark::DoNotOptimize(rows.size());
        const std::size_t beforeFlags = bytesInUse();
        for (iniSection& job : *tasks)
            job.Item("HasRunToday").Value = "True";
        flaggedBytes = modelBytes + static_cast<double>(bytesInUse() - beforeFlags);
    }
    state.counters["file_B_a_job"] = fileBytes / jobs;
    state.counters["model_B_a_job"] = modelBytes / jobs;
    state.counters["model_x_file"] = modelBytes / fileBytes;
    state.counters["flagged_B_a_job"] = flaggedBytes / jobs;
    state.counters["rows_B_a_job"] = rowBytes / jobs;
    state.counters["rows_x_file"] = rowBytes / fileBytes;
    std::filesystem::remove_all(folder);
}

BENCHMARK(BM_ModelMemory)->Arg(50)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
