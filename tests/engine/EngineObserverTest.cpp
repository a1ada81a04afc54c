// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include <filesystem>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using tickday::at;

namespace {

using EngineObserverTest = TickFixture;

const char* const kTwoJobs =
    "[Good]\nCommandLine=/usr/bin/good\nMonday=5:00 PM\nHasRunToday=False\n"
    "[Missing]\nCommandLine=/no/such/program\nMonday=5:00 PM\n"
    "HasRunToday=False\n";

// Two observers hear every event of a load, a tick and a failed load, in the same order;
// neither is a window, and no widget is made.
TEST_F(EngineObserverTest, EveryEventReachesEachObserver) {
    RecordingObserver other;
    launcher.failing = {"/no/such/program"};
    load(kTwoJobs);
    tickAt(at(17, 0, 20));
    std::filesystem::remove(folder.file("Ticklane.ini"));
    EXPECT_FALSE(LoadTaskFile());

    EXPECT_EQ(other.events, observer.events);
    EXPECT_EQ(other.jobs, (std::vector<std::string>{"Good", "Missing"}));
    for (const char* event :
         {"jobsLoaded 2", "jobStarted Good", "jobResultChanged Good", "jobResultChanged Missing",
          "tickEnded 2", "loadFailed File not found"})
        EXPECT_THAT(other.events, Contains(event));
    EXPECT_THAT(other.events, Contains(HasSubstr("jobStartFailed Missing: /no/such/program")));
    // The tick is told once it has visited every job.
    EXPECT_EQ(other.events[other.events.size() - 2], "tickEnded 2");
    ASSERT_EQ(other.loadFailures.size(), 1u);
    EXPECT_EQ(other.loadFailures[0].text, observer.loadFailures[0].text);
}

// An observer that takes itself and the next one away while it is told: the next one is not
// told that event, and neither is told later ones; the others are.
class LeavingObserver final : public EngineObserver {
public:
    explicit LeavingObserver(EngineObserver* alsoGoes) : alsoGoes_(alsoGoes) {
        SubscribeToEngine(this);
    }
    ~LeavingObserver() override { UnsubscribeFromEngine(this); }
    void jobsLoaded(const std::vector<std::string_view>& /*descriptions*/) override {
        ++told;
        UnsubscribeFromEngine(this);
        UnsubscribeFromEngine(alsoGoes_);
    }
    int told = 0;

private:
    EngineObserver* alsoGoes_;
};

TEST_F(EngineObserverTest, AnObserverTakenAwayWhileTheOthersAreToldHearsNoMore) {
    UnsubscribeFromEngine(&observer);
    RecordingObserver goes;
    UnsubscribeFromEngine(&goes);
    LeavingObserver leaving(&goes);
    SubscribeToEngine(&goes);
    RecordingObserver stays;
    SubscribeToEngine(&goes); // once: subscribing again changes no order
    load(kTwoJobs);
    load(kTwoJobs);

    EXPECT_EQ(leaving.told, 1);
    EXPECT_THAT(goes.events, IsEmpty());
    EXPECT_THAT(stays.events, ElementsAre("jobsLoaded 2", "jobsLoaded 2"));
}

// A program without an observer (no window) still tells why the task file did not load.
TEST_F(EngineObserverTest, WithoutAnObserverALoadFailureGoesToStandardError) {
    UnsubscribeFromEngine(&observer);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadTaskFile());
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(
        told, HasSubstr("File not found: The Ticklane.INI was not found in \r\n" + folder.path()));
    EXPECT_THAT(messages.shown, IsEmpty());
}

} // namespace
