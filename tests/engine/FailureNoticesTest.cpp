// SPDX-License-Identifier: MIT
// How often a job that fails to start is announced from the tray.
#include "EngineFixture.h"

#include "engine/FailureNotices.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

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

struct Failure {
    std::string job;
    std::string reason;
    std::string title = {}; // a bad end's own; empty for a failed start
};

// Holds the failures as one burst and takes its message.
std::optional<FailureMessage> burst(FailureNotices& notices, const std::vector<Failure>& failures,
                                    std::size_t textBytes = 255) {
    for (const Failure& f : failures)
        notices.hold(f.job, f.reason, kFive, f.title);
    return notices.takeMessage(textBytes);
}

TEST_F(FailureNoticesTest, ABurstIsOneMessageNamingTheFirstJobsAndCountingTheRest) {
    struct Case {
        const char* name;
        std::vector<Failure> failures;
        std::string title;
        std::string text;
    };
    const Case cases[] = {
        {"one job keeps its own title",
         {{"Backup", "rsync: No such file or directory"}},
         "Ticklane could not start \"Backup\"",
         "rsync: No such file or directory"},
        {"two jobs, both named",
         {{"Backup", "rsync: No such file or directory"}, {"Mail", "fetchmail: Permission denied"}},
         "Ticklane could not start 2 jobs",
         "Backup: rsync: No such file or directory\nMail: fetchmail: Permission denied"},
        {"five jobs, three named",
         {{"A", "a: gone"}, {"B", "b: gone"}, {"C", "c: gone"}, {"D", "d: gone"}, {"E", "e: gone"}},
         "Ticklane could not start 5 jobs",
         "A: a: gone\nB: b: gone\nC: c: gone\nand 2 more"},
        {"a job failing twice in the burst counts once",
         {{"A", "a: gone"}, {"B", "b: gone"}, {"A", "a: again"}},
         "Ticklane could not start 2 jobs",
         "A: a: gone\nB: b: gone"},
        {"a bad end alone keeps the title it came with",
         {{"Backup", "ended with exit code 23 at 5:05 PM", "\"Backup\" failed"}},
         "\"Backup\" failed",
         "ended with exit code 23 at 5:05 PM"},
        {"a burst with a bad end in it says the jobs failed",
         {{"Backup", "ended with exit code 23 at 5:05 PM", "\"Backup\" failed"},
          {"Mail", "fetchmail: Permission denied"}},
         "2 Ticklane jobs failed",
         "Backup: ended with exit code 23 at 5:05 PM\nMail: fetchmail: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureNotices notices;
        const auto message = burst(notices, c.failures);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->title, c.title);
        EXPECT_EQ(message->text, c.text);
    }
}

TEST_F(FailureNoticesTest, LongReasonsAreCutSoTheCountAndEveryNamedJobStillShow) {
    std::string accents; // "é" a hundred times: two bytes each
    for (int i = 0; i < 100; ++i)
        accents += "\xc3\xa9";
    std::vector<Failure> failures;
    for (const char* job : {"First", "Second", "Third", "Fourth"})
        failures.push_back({job, "/" + accents + ": No such file or directory"});
    FailureNotices notices;
    const auto message = burst(notices, failures, 80);
    ASSERT_TRUE(message);
    const std::string& text = message->text;
    EXPECT_LE(text.size(), std::size_t{80});
    EXPECT_TRUE(text.ends_with("...\nand 1 more")) << text;
    for (const char* job : {"First: /\xc3\xa9", "\nSecond: /\xc3\xa9", "\nThird: /\xc3\xa9"})
        EXPECT_NE(text.find(job), std::string::npos) << job;
    // Cut before a character, never inside one: each lead byte keeps its second byte.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\xc3'),
              std::count(text.begin(), text.end(), '\xa9'));
}

TEST_F(FailureNoticesTest, BurstsKeepTheMinuteOfEachJobTheyAnnounced) {
    EXPECT_TRUE(notices.hold("Backup", "gone", kFive)); // the burst's first
    EXPECT_FALSE(notices.hold("Mail", "gone", kFive));  // joins it
    const auto message = notices.takeMessage(255);
    ASSERT_TRUE(message);
    notices.announced(*message);
    // The next burst within the minute leaves both out, and a new job starts it.
    EXPECT_FALSE(notices.hold("Backup", "gone", AddSeconds(kFive, 30)));
    EXPECT_FALSE(notices.hold("Mail", "gone", AddSeconds(kFive, 30)));
    EXPECT_TRUE(notices.hold("Other", "gone", AddSeconds(kFive, 30)));
    EXPECT_EQ(notices.takeMessage(255)->title, "Ticklane could not start \"Other\"");
    EXPECT_FALSE(notices.takeMessage(255)); // taken: nothing is held
    // A message not shown (no icon) starts no minute.
    EXPECT_TRUE(notices.hold("Late", "gone", kFive));
    ASSERT_TRUE(notices.takeMessage(255));
    EXPECT_TRUE(notices.hold("Late", "gone", AddSeconds(kFive, 1)));
}

// What a resume made up or found too late joins the burst's message after its failures;
// alone it says so, with the warning sign only when a job was too late.
TEST_F(FailureNoticesTest, CatchUpsJoinTheBurstsMessage) {
    struct Case {
        const char* name;
        std::vector<Failure> failures;
        bool tooLate;
        std::string title;
        std::string text;
        bool warning;
    };
    const std::string madeUp = "Made up: Backup (missed 8:30 AM).";
    const Case cases[] = {
        {"made up alone", {}, false, "Ticklane: missed starts", madeUp, false},
        {"too late alone", {}, true, "Ticklane: missed starts", madeUp, true},
        {"after a failed start",
         {{"Mail", "fetchmail: Permission denied"}},
         false,
         "Ticklane could not start \"Mail\"",
         "fetchmail: Permission denied\n" + madeUp,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailureNotices notices;
        EXPECT_TRUE(notices.holdCatchUps(madeUp, c.tooLate)); // the burst's first
        for (const Failure& f : c.failures)
            EXPECT_FALSE(notices.hold(f.job, f.reason, kFive, f.title)); // joins it
        const auto message = notices.takeMessage(255);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->title, c.title);
        EXPECT_EQ(message->text, c.text);
        EXPECT_EQ(message->warning, c.warning);
    }
    // Failures the setting keeps quiet leave the catch-ups to be told.
    writeSettings("[Application Settings]\nNotifyFailures=False\n");
    EXPECT_TRUE(notices.hold("Mail", "gone", kFive));
    EXPECT_FALSE(notices.holdCatchUps(madeUp, false));
    const auto quiet = notices.takeMessage(255);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->text, madeUp);
    // Long failures leave the catch-ups a third of the room.
    writeSettings("[Application Settings]\nCreateLog=False\n");
    notices.hold("Mail", std::string(300, 'x'), kFive);
    notices.holdCatchUps(madeUp, false);
    const std::string text = notices.takeMessage(90)->text;
    EXPECT_LE(text.size(), 90u);
    EXPECT_NE(text.find("\nMade up: "), std::string::npos) << text;
}

// A message waits until the one shown before it has shown for its time.
TEST_F(FailureNoticesTest, AMessageWaitsForTheOneBeforeIt) {
    const MessageTimes saved = messageTimes();
    messageTimes().shownMs = 10000;
    EXPECT_EQ(notices.waitBeforeShowing(5000), 0); // none shown yet
    notices.hold("Backup", "gone", kFive);
    notices.announced(*notices.takeMessage(255), 5000);
    EXPECT_EQ(notices.waitBeforeShowing(5000), 10000);
    EXPECT_EQ(notices.waitBeforeShowing(12000), 3000);
    EXPECT_EQ(notices.waitBeforeShowing(15000), 0);
    messageTimes() = saved;
}

TEST_F(FailureNoticesTest, NotifyFailuresFalseDropsTheBurst) {
    writeSettings("[Application Settings]\nNotifyFailures=False\n");
    EXPECT_FALSE(burst(notices, {{"A", "a"}, {"B", "b"}}));
    writeSettings("[Application Settings]\nNotifyFailures=True\n");
    EXPECT_FALSE(notices.takeMessage(255)); // dropped, not kept for later
}

} // namespace
