// SPDX-License-Identifier: MIT
// How often a job that fails to start is announced from the tray.
#include "EngineFixture.h"

#include "engine/FailureNotices.h"

#include <filesystem>

namespace {

const DateTime kFive{2026, 12, 21, 17, 0, 5};

class FailureNoticesTest : public EngineFixture {
protected:
    FailureNoticesTest() { writeSettings("[Application Settings]\nCreateLog=False\n"); }

    // Announces the job's failure at `when` when the throttle allows; returns whether it did.
    bool fail(const std::string& job, const DateTime& when) {
        if (!notices.shouldAnnounce(job, when))
            return false;
        notices.announced(job, when);
        return true;
    }

    FailureNotices notices;
};

TEST_F(FailureNoticesTest, AJobIsAnnouncedAtMostOnceAMinute) {
    EXPECT_TRUE(fail("Backup", kFive));
    EXPECT_FALSE(fail("Backup", kFive));
    EXPECT_FALSE(fail("Backup", AddSeconds(kFive, 59)));
    EXPECT_TRUE(fail("Mail", AddSeconds(kFive, 59))); // each job has its own minute
    EXPECT_TRUE(fail("Backup", AddSeconds(kFive, 60)));
    // The minute runs from the last announcement, not from the first failure.
    EXPECT_FALSE(fail("Backup", AddSeconds(kFive, 119)));
}

TEST_F(FailureNoticesTest, AClockSetBackDoesNotSilenceAJob) {
    ASSERT_TRUE(fail("Backup", kFive));
    EXPECT_TRUE(fail("Backup", AddSeconds(kFive, -3600)));
    // Counted again from the announcement made after the clock went back.
    EXPECT_FALSE(fail("Backup", AddSeconds(kFive, -3590)));
}

TEST_F(FailureNoticesTest, AStartBetweenFailuresAnnouncesTheNextAtOnce) {
    ASSERT_TRUE(fail("Backup", kFive));
    notices.started("Backup");
    EXPECT_TRUE(fail("Backup", AddSeconds(kFive, 10)));
}

TEST_F(FailureNoticesTest, AFailureNotAnnouncedDoesNotStartTheMinute) {
    EXPECT_TRUE(notices.shouldAnnounce("Backup", kFive)); // the tray could not show it
    EXPECT_TRUE(fail("Backup", AddSeconds(kFive, 1)));
}

TEST_F(FailureNoticesTest, NotifyFailuresFalseKeepsTheTrayQuiet) {
    struct Case {
        const char* settings;
        bool announced;
    };
    const Case cases[] = {
        {"[Application Settings]\nNotifyFailures=False\n", false},
        {"[Application Settings]\nNotifyFailures=false\n", false},
        {"[Application Settings]\nNotifyFailures=True\n", true},
        {"[Application Settings]\nNotifyFailures=maybe\n", true},
        {"[Application Settings]\nCreateLog=False\n", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(c.settings);
        EXPECT_EQ(FailureNotices().shouldAnnounce("Backup", kFive), c.announced);
    }
    std::filesystem::remove(folder.file("AppSettings.ini"));
    EXPECT_TRUE(FailureNotices().shouldAnnounce("Backup", kFive));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
