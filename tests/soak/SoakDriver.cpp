// SPDX-License-Identifier: MIT
// The soak run: the real engine, the real Qt timer, the real clock and real process
// starts, over a span of days that a time faker (faketime, sped up) plays in minutes.
// Usage: faketime -f '@2027-03-13 21:40:00 x500' ticklane_soak SECONDS
// Fifty jobs at assorted times, midnight, 11:57 PM and the hours of a daylight-saving
// change among them, each append a line to a record when started. At the end every job
// must have started exactly once in every minute of the wall clock that named its time
// (twice on the day a 1 AM hour repeats, never in an hour that is skipped), each flag
// must say whether the job has run, on disk as in memory, and every start must be in the
// run log. Exits 0 when all holds, 1 with the differences otherwise.
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/ProgramFolder.h"
#include "platform/QtServices.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kJobs = 50;
constexpr int kMinutesPerDay = 24 * 60;
// No job may fall this close to the ends of the span: its re-arm and its start would
// then depend on where exactly the span begins and the record on when the run stops.
constexpr std::time_t kMarginSeconds = 5 * 60;

const char* const kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

struct Job {
    std::string name;
    int minuteOfDay[7]; // per weekday (0 = Sunday); -1 when the job does not run that day
    bool initiallyRun;  // the flag the task file starts with
};

// The times that meet midnight and the daylight-saving hours, then assorted ones.
std::vector<Job> makeJobs() {
    const int edges[] = {0, 1, 3, 60, 61, 90, 119, 120, 150, 179, 180, 181, 720, 1436, 1437, 1439};
    std::vector<Job> jobs;
    unsigned seed = 20270314;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int k = 0; k < kJobs; ++k) {
        Job job;
        char name[16];
        std::snprintf(name, sizeof name, "Job%02d", k + 1);
        job.name = name;
        const bool edge = k < static_cast<int>(std::size(edges));
        job.initiallyRun = edge || k % 2 == 1; // as if the edge jobs ran the day before
        int minute = edge ? edges[k] : static_cast<int>(next() % kMinutesPerDay);
        for (int day = 0; day < 7; ++day) {
            // Edge jobs run every day; the others on about two days in three, some at a
            // time of their own on one day.
            const bool runs = edge || next() % 3 != 0;
            const bool moved = !edge && next() % 5 == 0;
            job.minuteOfDay[day] =
                runs ? (moved ? static_cast<int>(next() % kMinutesPerDay) : minute) : -1;
        }
        jobs.push_back(job);
    }
    return jobs;
}

// The time in one of the forms users write: "5:00:00 PM", "5:00 PM" or "17:00".
std::string timeText(int minuteOfDay, int form) {
    const int hour = minuteOfDay / 60;
    const int minute = minuteOfDay % 60;
    char text[32];
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const char* half = hour < 12 ? "AM" : "PM";
    if (form == 0)
        std::snprintf(text, sizeof text, "%d:%02d:00 %s", hour12, minute, half);
    else if (form == 1)
        std::snprintf(text, sizeof text, "%d:%02d %s", hour12, minute, half);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
    return text;
}

std::string taskFile(const std::vector<Job>& jobs, const std::string& record) {
    std::string out = "; Soak run: every job records its own start.\n";
    int form = 0;
    for (const Job& job : jobs) {
        out += "\n[" + job.name + "]\n";
        out += "CommandLine=sh -c \"echo " + job.name + " $(date '+%F %H:%M %Z') >> " + record +
               "\"\n";
        out += "WindowMode=0\n";
        for (int day : {1, 2, 3, 4, 5, 6, 0}) {
            out += std::string(kWeekdays[day]) + "=";
            if (job.minuteOfDay[day] >= 0)
                out += timeText(job.minuteOfDay[day], form++ % 3);
            out += "\n";
        }
        out += std::string("HasRunToday=") + (job.initiallyRun ? "True" : "False") + "\n";
    }
    return out;
}

// A minute of the wall clock as the records spell it: "2027-11-07 01:30 EST".
std::string wallMinute(std::time_t t, std::tm& local) {
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%F %H:%M %Z", &local);
    return text;
}

// Runs the real timer, recording when each tick came.
class RecordingTimers final : public platform::TimerService {
public:
    std::int32_t start(std::uint32_t periodMs, std::function<void(std::int32_t)> tick) override {
        return timers_.start(periodMs, [this, tick = std::move(tick)](std::int32_t id) {
            ticks.push_back(std::time(nullptr));
            tick(id);
        });
    }
    bool kill(std::int32_t id) override { return timers_.kill(id); }

    std::vector<std::time_t> ticks;

private:
    platform::QtTimerService timers_;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || std::atol(argv[1]) <= 2 * kMarginSeconds) {
        std::fprintf(stderr, "usage: faketime -f '@START xSPEED' %s SECONDS\n", argv[0]);
        return 2;
    }
    const std::time_t start = std::time(nullptr);
    const std::time_t end = start + std::atol(argv[1]);
    const std::vector<Job> jobs = makeJobs();

    // What must happen, minute by minute of real time: one start per job in every minute
    // of the wall clock that names its time, and its flag set back in the four minutes
    // before each such minute, so that it ends "True" only when nothing re-armed it since
    // it last ran (or since the start, for a job that starts out as run).
    auto dueAt = [](const Job& job, const std::tm& local) {
        return job.minuteOfDay[local.tm_wday] == local.tm_hour * 60 + local.tm_min;
    };
    std::map<std::string, int> expected;
    std::map<std::string, bool> flags;
    for (const Job& job : jobs)
        flags[job.name] = job.initiallyRun;
    for (std::time_t m = (start + 59) / 60 * 60; m + 60 <= end; m += 60) {
        std::tm local;
        const std::string minute = wallMinute(m, local);
        std::tm ahead[4];
        for (int k = 0; k < 4; ++k)
            wallMinute(m + 60 * (k + 1), ahead[k]);
        for (const Job& job : jobs) {
            if (dueAt(job, local)) {
                if (m < start + kMarginSeconds || m + 60 > end - kMarginSeconds) {
                    std::fprintf(stderr, "%s at %s is too close to an end of the span\n",
                                 job.name.c_str(), minute.c_str());
                    return 2;
                }
                ++expected[job.name + " " + minute];
                flags[job.name] = true;
            } else if (std::any_of(std::begin(ahead), std::end(ahead),
                                   [&](const std::tm& t) { return dueAt(job, t); })) {
                flags[job.name] = false;
            }
        }
    }

    TempDir folder;
    const std::string record = folder.file("starts.txt");
    const std::string logs = folder.file("logs");
    std::filesystem::create_directory(logs);
    folder.write("Ticklane.ini", taskFile(jobs, record));
    folder.write("AppSettings.ini",
                 "[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    platform::setProgramFolder(folder.path());

    QCoreApplication app(argc, argv);
    RecordingMessageBox messages;
    RecordingTimers timers;
    platform::setTimerService(&timers);
    if (!LoadTaskFile()) {
        std::fprintf(stderr, "the task file did not load\n");
        return 1;
    }
    StartTickTimer();
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        if (std::time(nullptr) >= end)
            app.quit();
    });
    stop.start(5000);
    app.exec();
    StopTickTimer();

    std::vector<std::string> failures;
    // The run is only as good as its ticks: each minute of the clock needs one.
    std::time_t widestGap = timers.ticks.empty() ? end - start : timers.ticks.front() - start;
    for (std::size_t i = 1; i < timers.ticks.size(); ++i)
        widestGap = std::max(widestGap, timers.ticks[i] - timers.ticks[i - 1]);
    if (widestGap >= 60)
        failures.push_back("the ticks left a gap of " + std::to_string(widestGap) +
                           " s: this machine is too slow for the speed-up");

    std::map<std::string, int> started;
    {
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            ++started[line];
    }
    for (const auto& [what, count] : expected)
        if (started[what] != count)
            failures.push_back(what + ": started " + std::to_string(started[what]) +
                               " times, expected " + std::to_string(count));
    int starts = 0;
    for (const auto& [what, count] : started) {
        starts += count;
        if (count > 0 && !expected.count(what))
            failures.push_back(what + ": started " + std::to_string(count) +
                               " times, expected none");
    }

    IniFile onDisk;
    onDisk.setName(folder.file("Ticklane.ini"));
    for (const Job& job : jobs) {
        const std::string memory = gTaskFile->Item(job.name).Item("HasRunToday").Value;
        const std::string disk = onDisk.Item(job.name).Item("HasRunToday").Value;
        const std::string wanted = flags[job.name] ? "True" : "False";
        if (memory != wanted || disk != wanted)
            failures.push_back(job.name + ": HasRunToday " + memory + " in memory, " + disk +
                               " on disk, expected " + wanted);
    }

    // The log names each entry by the tick's date and time, which the repeated hour
    // shows twice: two starts of a job there may share one entry.
    std::map<std::string, int> logged;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
        std::istringstream in(readFile(entry.path().string()));
        for (std::string line; std::getline(in, line);)
            if (line.ends_with("was executed successfully."))
                ++logged[line.substr(0, line.find('='))];
    }
    for (const Job& job : jobs) {
        int starts = 0;
        std::set<std::string> minutes; // wall-clock minutes, zone left out
        for (const auto& [what, count] : started) {
            if (what.compare(0, job.name.size() + 1, job.name + " ") != 0)
                continue;
            starts += count;
            minutes.insert(what.substr(0, what.rfind(' ')));
        }
        if (logged[job.name] > starts || logged[job.name] < static_cast<int>(minutes.size()))
            failures.push_back(job.name + ": " + std::to_string(logged[job.name]) +
                               " log entries for " + std::to_string(starts) + " starts");
    }
    for (const auto& shown : messages.shown)
        failures.push_back("message shown: " + shown.text);

    std::printf(
        "soak: %ld s of clock, %zu ticks (widest gap %ld s), %d starts expected, %d "
        "recorded\n",
        static_cast<long>(end - start), timers.ticks.size(), static_cast<long>(widestGap),
        [&] {
            int n = 0;
            for (const auto& e : expected)
                n += e.second;
            return n;
        }(),
        starts);
    for (const std::string& failure : failures)
        std::printf("FAILED %s\n", failure.c_str());
    gTaskFile.reset();
    platform::setTimerService(nullptr);
    platform::setProgramFolder({});
    return failures.empty() ? 0 : 1;
}
