// SPDX-License-Identifier: MIT
// The next start of one job, as a window refreshing its job list pays it per job: a start
// later today, and the longest search, a flag "True" whose only time came a minute ago.
#include "engine/NextStart.h"

#include <benchmark/benchmark.h>

namespace {

constexpr platform::DateTime kMondayAt5_01Pm{2026, 12, 21, 17, 1, 0};

void NextStartOfOneJob(benchmark::State& state, const JobTimes& job) {
    for (auto _ : state)
        benchmark::DoNotOptimize(NextStartOf(job, kMondayAt5_01Pm));
}

JobTimes everyDayAt(const char* time, const char* flag) {
    JobTimes job;
    job.weekdays.fill(time);
    job.hasRunToday = flag;
    return job;
}

JobTimes onlyMondayAt(const char* time, const char* flag) {
    JobTimes job;
    job.weekdays[0] = time;
    job.hasRunToday = flag;
    return job;
}

BENCHMARK_CAPTURE(NextStartOfOneJob, laterToday, everyDayAt("9:00 PM", "False"));
BENCHMARK_CAPTURE(NextStartOfOneJob, aWeekAway, onlyMondayAt("5:00 PM", "True"));

} // namespace

BENCHMARK_MAIN();
