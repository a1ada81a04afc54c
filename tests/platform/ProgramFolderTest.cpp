// SPDX-License-Identifier: MIT
#include "platform/ProgramFolder.h"
#include "tests/support/ForkedCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::ResolveProgramFolder;

namespace {

constexpr uid_t kNobody = 65534;

// A program's files as an install leaves them: its folder and the sample files, where a
// package puts them (../../share/ticklane) or beside the program.
struct Install {
    TempDir root;
    std::string program;
    std::string samples;
    Install(bool samplesBeside) {
        program = root.file("usr/lib/ticklane");
        samples = samplesBeside ? program : root.file("usr/share/ticklane");
        fs::create_directories(program);
        fs::create_directories(samples);
        root.write(fs::relative(samples, root.path()).string() + "/Ticklane.ini", "[Job]\n");
        root.write(fs::relative(samples, root.path()).string() + "/AppSettings.ini",
                   "[Application Settings]\nCreateLog=False\nFolderPath=\n");
        // Everyone may look in; the program's folder is no one's to write but root's.
        fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::others_exec | fs::perms::group_read |
                                         fs::perms::others_read);
        chmod(program.c_str(), 0555);
    }
    ~Install() { chmod(program.c_str(), 0755); }
};

// What the folder chosen holds, in one line: "NAME=MODE:bytes ...", the folder's own mode first.
std::string contentOf(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return "no folder";
    std::string out = "folder=" + std::to_string(st.st_mode & 0777);
    for (const char* name : {"AppSettings.ini", "Ticklane.ini"}) {
        const std::string path = folder + "/" + name;
        if (stat(path.c_str(), &st) == 0)
            out += std::string(" ") + name + "=" + std::to_string(st.st_mode & 0777) + ":" +
                   readFile(path);
    }
    return out;
}

// Runs check as a user who may not write the program's folder: this one, or nobody when
// the test runs as root (whom no mode stops). The home is made that user's.
std::string asAnotherUser(const std::string& home, const std::function<std::string()>& check) {
    fs::create_directories(home);
    if (geteuid() != 0)
        return check();
    if (chown(home.c_str(), kNobody, kNobody) != 0)
        return "cannot give the home to nobody";
    return inForkedChild([] { return setgid(kNobody) == 0 && setuid(kNobody) == 0; }, check)
        .value_or("the child could not become nobody");
}

TEST(ProgramFolder, AWritableFolderKeepsTheFilesBesideTheProgram) {
    TempDir portable;
    TempDir config;
    EXPECT_EQ(ResolveProgramFolder(portable.path(), config.path().c_str(), "/nonexistent"),
              portable.path());
    EXPECT_TRUE(fs::is_empty(config.path())) << "nothing is made for a portable install";
}

TEST(ProgramFolder, AFolderNotWritableHasTheUsersFolderMadeOnceFromTheSamples) {
    for (const bool samplesBeside : {false, true}) {
        SCOPED_TRACE(samplesBeside ? "samples beside the program" : "a package's samples");
        Install install(samplesBeside);
        const std::string home = install.root.file("home");
        const std::string expected =
            "folder=448 AppSettings.ini=384:[Application Settings]\nCreateLog=False\nFolderPath=\n"
            " Ticklane.ini=384:[Job]\n";
        const std::string result = asAnotherUser(home, [&] {
            // XDG_CONFIG_HOME counts only as an absolute path; HOME/.config stands in.
            const std::string first =
                ResolveProgramFolder(install.program, "relative", home.c_str());
            const std::string made = contentOf(first);
            // A file the user removed is not made again.
            fs::remove(first + "/AppSettings.ini");
            const std::string again = ResolveProgramFolder(install.program, nullptr, home.c_str());
            return first + "|" + made + "|" + again + "|" + contentOf(again);
        });
        const std::string folder = home + "/.config/ticklane";
        EXPECT_EQ(result,
                  folder + "|" + expected + "|" + folder + "|folder=448 Ticklane.ini=384:[Job]\n");
        // Nothing half made is left beside it.
        EXPECT_EQ(
            std::distance(fs::directory_iterator(home + "/.config"), fs::directory_iterator()), 1);
    }
}

TEST(ProgramFolder, XdgConfigHomeIsTheUsersPlaceAndWithoutAHomeTheProgramsFolderStays) {
    Install install(false);
    const std::string home = install.root.file("home");
    const std::string config = install.root.file("home/config");
    const std::string result = asAnotherUser(home, [&] {
        fs::create_directories(config);
        return ResolveProgramFolder(install.program, config.c_str(), home.c_str()) + "|" +
               ResolveProgramFolder(install.program, nullptr, nullptr);
    });
    EXPECT_EQ(result, config + "/ticklane|" + install.program);
}

} // namespace
