// SPDX-License-Identifier: MIT
// One tick over large task files in which no job is due: the cost should grow with the
// number of jobs alone, and such a tick must not touch the task file.
#include "engine/DateTimeText.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Ticks are timed against a generated task file in a temporary folder, with the program's global
// clock and folder pointed at it for the run. A fixed noon keeps each tick facing the same
// comparison, however long the measuring lasts. Clock and folder are set before LoadTaskFile, and
// the file's state is taken only after loading, so the ticks alone answer for a change. All
// globals are put back at the end.
class FixedClock final : public platform::Clock {
public:
    platform::DateTime now() const override { return {2026, 12, 21, 12, 0, 0}; } // a Monday noon
};

std::string makeTaskFolder(int jobs) {
    std::string folder = (std::filesystem::temp_directory_path() / "ticklane-tick-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    std::ofstream out(folder + "/Ticklane.ini", std::ios::binary);
    for (int i = 0; i < jobs; ++i) {
        const int hour = 1 + i % 10; // never within minutes of noon
        out << "[Job " << i << "]\nCommandLine=/usr/bin/true --job " << i << "\nWindowMode=1\n";
        // The minute is padded to two digits: job 65 gets hour 6 and minute 5, written "6:05:00
        // PM".
        for (const char* day :
             {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
            out << day << '=' << hour << ":" << (i % 60 < 10 ? "0" : "") << i % 60 << ":00 PM\n";
        out << "HasRunToday=False\n\n";
    }
    return folder;
}

// What comes before each tick measured.
enum class Before { Nothing, EmptyCaches, Start };

void tickWithNothingDue(benchmark::State& state, Before each) {
    const bool cold = each == Before::EmptyCaches;
    const std::string folder = makeTaskFolder(static_cast<int>(state.range(0)));
    FixedClock clock;
    platform::setClock(&clock);
    platform::setProgramFolder(folder);
    if (!LoadTaskFile())
        state.SkipWithError("task file did not load");
    const std::string path = folder + "/Ticklane.ini";
    struct stat before {};
    stat(path.c_str(), &before);

    // Cold: the running program ticks every 25 seconds on a task file that other processes
    // have pushed out of the caches meanwhile; far more bytes than any cache are written
    // between ticks, outside the time measured.
    std::vector<char> evict(cold ? std::size_t{64} << 20 : 0);
    for (auto _ : state) {
        if (each == Before::Start) {
            state.PauseTiming();
            ForgetTickHistory(); // as Start Timer finds it: no tick before this one
            state.ResumeTiming();
        }
        if (!evict.empty()) {
            state.PauseTiming();
            for (std::size_t i = 0; i < evict.size(); i += 64)
                evict[i] = static_cast<char>(evict[i] + 1);
            benchmark::DoNotOptimize(evict.data());
            state.ResumeTiming();
        }
        TickProc(nullptr, 0, 0, 0);
    }

    struct stat after {};
    stat(path.c_str(), &after);
    if (after.st_ino != before.st_ino || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec)
        state.SkipWithError("a tick that changed nothing touched the task file");
    state.SetComplexityN(state.range(0));
    gTaskFile.reset();
    platform::setProgramFolder({});
    platform::setClock(nullptr);
    std::filesystem::remove_all(folder);
}

void TickWithNothingDue(benchmark::State& state) {
    tickWithNothingDue(state, Before::Nothing);
}

void TickWithNothingDueCold(benchmark::State& state) {
    tickWithNothingDue(state, Before::EmptyCaches);
}

void FirstTickWithNothingDue(benchmark::State& state) {
    tickWithNothingDue(state, Before::Start);
}

BENCHMARK(TickWithNothingDue)->Arg(50)->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMicrosecond)->Complexity();
// The same, the caches emptied before each tick: what a tick of the running program meets.
BENCHMARK(TickWithNothingDueCold)->Arg(10000)->Arg(32767)->Unit(benchmark::kMicrosecond);
// The first tick after the timer starts, which looks for missed starts to make up.
BENCHMARK(FirstTickWithNothingDue)->Arg(10000)->Arg(32767)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
