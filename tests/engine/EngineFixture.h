// SPDX-License-Identifier: MIT
#pragma once

#include "engine/JobResults.h"
#include "engine/modmain.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Fakes.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// A program folder of its own, a message box that answers for the user and a main
// window that records what the engine shows in it.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { platform::setProgramFolder(folder.path()); }
    ~EngineFixture() override {
        gTaskFile.reset();
        ClearJobResults();
        platform::setProgramFolder({});
    }

    std::string writeTaskFile(const std::string& text) const {
        return folder.write("Ticklane.ini", text);
    }
    std::string writeSettings(const std::string& text) const {
        return folder.write("AppSettings.ini", text);
    }

    TempDir folder;
    RecordingMessageBox messages;
    FakeMainWindow window;
};
