// SPDX-License-Identifier: MIT
// The tick driven by the real timer on a real event loop, starting a real program: at a
// period of one second in the suite, and at the program's own 25 seconds in the long runs.
#include "EngineFixture.h"

#include "engine/modTime.h"
#include "platform/QtServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Starts the tick timer at periodMs (0: the program's own) and checks the first tick.
void realTimerStartsADueProgram(std::uint32_t periodMs) {
    SetTickPeriodMs(periodMs);
    const std::uint32_t period = periodMs == 0 ? 25'000 : periodMs;
    int argc = 1;
    char name[] = "test_tick_loop";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::QtTimerService timers;
    platform::setTimerService(&timers);
    TempDir folder;
    platform::setProgramFolder(folder.path());
    FakeClock clock({2026, 12, 21, 17, 0, 0}); // a Monday

    const std::string script = folder.write("record.sh", "#!/bin/sh\n"
                                                         "out=\"$(dirname \"$0\")/args.txt\"\n"
                                                         "printf '%s\\n' \"$@\" > \"$out.tmp\"\n"
                                                         "mv \"$out.tmp\" \"$out\"\n");
    chmod(script.c_str(), 0755);
    const std::string logs = folder.file("logs");
    std::filesystem::create_directory(logs);
    folder.write("AppSettings.ini",
                 "[Application Settings]\nCreateLog=True\nFolderPath=" + logs + "\n");
    folder.write("Ticklane.ini", "[Record]\nCommandLine=" + script + " \"a; b\" '$(touch " +
                                     folder.file("pwned") +
                                     ")' '|'\nWindowMode=1\n"
                                     "Monday=5:00:00 PM\nHasRunToday=False\n");
    ASSERT_TRUE(LoadTaskFile());

    StartTickTimer();
    SetTickPeriodMs(0);
    ASSERT_GT(gTimerId, 0);
    const std::string out = folder.file("args.txt");
    QElapsedTimer waited;
    waited.start();
    // The first tick comes one period after the start; allow for a slow machine.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (platform::FileExists(out) || waited.elapsed() > 60'000)
            loop.quit();
    });
    poll.start(200);
    loop.exec();
    StopTickTimer();
    // One period after the start, give or take the 5% a coarse timer may drift.
    EXPECT_GE(waited.elapsed(), period * 94 / 100);

    EXPECT_EQ(readFile(out), "a; b\n$(touch " + folder.file("pwned") + ")\n|\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("pwned")));
    EXPECT_NE(readFile(folder.file("Ticklane.ini")).find("HasRunToday=True"), std::string::npos);
    EXPECT_EQ(readFile(logs + "/log-21-12-2026.txt"),
              "[12/21/26 5:00:00 PM]\nRecord=\"Record\" was executed successfully.\n");

    gTaskFile.reset();
    platform::setTimerService(nullptr);
    platform::setProgramFolder({});
}

TEST(TickLoop, RealTimerStartsADueProgramWithItsArgumentsUntouched) {
    realTimerStartsADueProgram(1000);
}

// Whether the coarse timer keeps to the real period too; the long runs set the variable.
TEST(TickLoopRealPeriod, FirstTickComesOnePeriodAfterTheStart) {
    if (!std::getenv("TICKLANE_REAL_TICK_PERIOD"))
        GTEST_SKIP()
            << "the 25-second period is checked with the long runs (ctest -C long -L long)";
    realTimerStartsADueProgram(0);
}

} // namespace
