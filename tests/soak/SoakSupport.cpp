// SPDX-License-Identifier: MIT
#include "tests/soak/SoakSupport.h"

#include "engine/DateTimeText.h"
#include "engine/modTime.h"
#include "engine/modmain.h"
#include "platform/ProgramFolder.h"

#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

// Builds a temporary program folder, drives the engine in it on the caller's timer and reads back
// what it left. prepare has to come before run, which loads the task file, and checkFlags after
// run, while gTaskFile still exists. loggedStarts and countLines work on files alone and give
// counts by text key, which the drivers compare with their models.
SoakRun::SoakRun() : record_(folder_.file("starts.txt")), logs_(folder_.file("logs")) {
    std::filesystem::create_directory(logs_);
}

SoakRun::~SoakRun() {
    // Started programs may still be ending: let them go before the folder goes.
    gTaskFile.reset();
    platform::setTimerService(nullptr);
    platform::setProgramFolder({});
}

void SoakRun::prepare(const std::string& taskFile) {
    folder_.write("Ticklane.ini", taskFile);
    folder_.write("AppSettings.ini",
                  "[Application Settings]\nCreateLog=True\nFolderPath=" + logs_ + "\n");
    platform::setProgramFolder(folder_.path());
}

bool SoakRun::run(QCoreApplication& app, platform::TimerService& timers, std::time_t end) {
    platform::setTimerService(&timers);
    if (!LoadTaskFile()) {
        std::fprintf(stderr, "the task file did not load\n");
        return false;
    }
    StartTickTimer();
    QTimer stop;
    QObject::connect(&stop, &QTimer::timeout, [&] {
        // Polls the clock, so the loop ends at the first check at or past `end`, possibly somewhat
        // later.
        if (std::time(nullptr) >= end)
            app.quit();
    });
    stop.start(5000);
    app.exec();
    // The drivers destroy their timers before the SoakRun, so ticking has to stop here.
    StopTickTimer();
    return true;
}

void SoakRun::checkFlags(const std::map<std::string, bool>& flags,
                         std::vector<std::string>& failures) const {
    // Reads the file apart from gTaskFile, so a flag changed in memory but never saved shows up.
    IniFile onDisk;
    onDisk.setName(folder_.file("Ticklane.ini"));
    for (const auto& [name, set] : flags) {
        const std::string memory = gTaskFile->Item(name).Item("HasRunToday").Value;
        const std::string disk = onDisk.Item(name).Item("HasRunToday").Value;
        const std::string wanted = set ? "True" : "False";
        if (memory != wanted || disk != wanted)
            failures.push_back(name + ": HasRunToday " + memory + " in memory, " + disk +
                               " on disk, expected " + wanted);
    }
    for (const auto& shown : messages_.shown)
        failures.push_back("message shown: " + shown.text);
}

std::map<std::string, int> loggedStarts(const std::string& folder) {
    std::map<std::string, int> out;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::istringstream in(readFile(file.path().string()));
        // Starts afresh for each file; entries above its first heading count under this text,
        // which matches no expected start.
        std::string minute = "(no tick)";
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with('[') && line.ends_with(']')) {
                // Both brackets matched, so the line has at least two characters and the length
                // cannot wrap.
                const auto tick = ParseDateText(line.substr(1, line.size() - 2));
                char text[32] = "(unreadable tick)";
                if (tick)
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tick->year,
                                  tick->month, tick->day, tick->hour, tick->minute);
                minute = text;
            } else if (line.ends_with("was executed successfully.")) {
                // "Job07=..." under a 01:59 tick on 2027-11-07 counts as "Job07 2027-11-07 01:59";
                // without '=' the whole line becomes the name.
                ++out[line.substr(0, line.find('=')) + " " + minute];
            }
        }
    }
    return out;
}

std::map<std::string, int> countLines(const std::string& path) {
    std::map<std::string, int> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        ++out[line];
    return out;
}
