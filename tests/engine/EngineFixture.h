// SPDX-License-Identifier: MIT
#pragma once

#include "engine/JobResults.h"
#include "engine/RunHistory.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tickday {
// A time of 21 December 2026, a Monday, or of another day of that month (the 18th is a
// Friday).
constexpr platform::DateTime at(int hour, int minute, int second = 0, int day = 21) {
    return {2026, 12, day, hour, minute, second};
}
} // namespace tickday

// A program folder of its own, a message box that answers for the user and an observer
// that records what the engine tells.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { platform::setProgramFolder(folder.path()); }
    ~EngineFixture() override {
        gTaskFile.reset();
        ClearJobResults();
        ClearRunHistory();
        platform::setProgramFolder({});
    }

    std::string writeTaskFile(const std::string& text) const {
        return folder.write("Ticklane.ini", text);
    }
    std::string writeSettings(const std::string& text) const {
        return folder.write("AppSettings.ini", text);
    }
    // The temporary files that writes of the file of that name left in the folder.
    std::vector<std::string> temporariesOf(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with("." + name + ".ticklane-"))
                out.push_back(entry.path().string());
        return out;
    }

    TempDir folder;
    RecordingMessageBox messages;
    RecordingObserver observer;
};

// The engine's tick driven by hand: a clock the test sets and a launcher that records
// each start.
class TickFixture : public EngineFixture {
protected:
    // Writes the task file and loads it; fails the test when it does not load.
    void load(const std::string& text) {
        writeTaskFile(text);
        ASSERT_TRUE(LoadTaskFile());
    }
    // Sets the clock and runs one tick, as the timer does.
    void tickAt(platform::DateTime when) {
        clock.set(when);
        TickProc(nullptr, 0, gTimerId, 0);
    }
    // The job's HasRunToday as the loaded task file holds it.
    std::string flagOf(const std::string& name) const {
        return gTaskFile->Item(name).Item("HasRunToday").Value;
    }
    // The command lines started so far, in order.
    std::vector<std::string> startedCommands() const {
        std::vector<std::string> commands;
        for (const auto& s : launcher.started)
            commands.push_back(s.commandLine);
        return commands;
    }

    FakeClock clock;
    RecordingProcessLauncher launcher;
};
