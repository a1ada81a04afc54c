// SPDX-License-Identifier: MIT
#include "EngineFixture.h"

#include "engine/TaskCheck.h"

#include <sstream>
#include <stdexcept>

using platform::DateTime;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CheckTaskFile, TellsEachBrokenJobOnceInFileOrder) {
    // The fixture's comments say what each job got wrong; the baseline is what to say.
    EXPECT_EQ(CheckTaskFile(fixturePath("check/broken.ini")),
              linesOf(readFile(fixturePath("check/broken.expected"))));
}

TEST(CheckTaskFile, HasNothingToSayAboutSoundJobs) {
    EXPECT_THAT(CheckTaskFile(fixturePath("check/sound.ini")), IsEmpty());
}

TEST(CheckTaskFile, TellsOfACopyLeftByAnInterruptedWrite) {
    TempDir folder;
    const std::string path = folder.write("Ticklane.ini", readFile(fixturePath("check/sound.ini")));
    const std::string copy = folder.write(".Ticklane.ini.ticklane-old-Zz0099", "[Half");
    EXPECT_THAT(CheckTaskFile(path),
                ElementsAre(copy + ": a write of the task file was interrupted and this copy "
                                   "holds its text from before; compare the two, keep the right "
                                   "text in the task file and remove the copy"));
}

TEST(CheckTaskFile, FileThatDoesNotLoadIsTold) {
    TempDir folder;
    folder.write("blank.ini", "; only a comment\n\n");
    EXPECT_THROW(CheckTaskFile(folder.file("blank.ini")), std::runtime_error);
    EXPECT_THROW(CheckTaskFile(folder.file("missing.ini")), std::runtime_error);
    EXPECT_THROW(CheckTaskFile(folder.path()), std::runtime_error); // a folder
}

TEST(ListNextStarts, SoonestFirstAndThoseThatNeverStartLast) {
    TempDir folder;
    const std::string path =
        folder.write("Ticklane.ini", "[Later]\nTuesday=9:00 AM\nHasRunToday=False\n"
                                     "[Off]\nMonday=\nHasRunToday=False\n"
                                     "[Soon]\nMonday=5:00 PM\nHasRunToday=False\n"
                                     "[Midnight]\nTuesday=12:00 AM\nHasRunToday=True\n"
                                     "[Also soon]\nMonday=5:00 PM\nHasRunToday=True\n");
    EXPECT_THAT(ListNextStarts(path, {2026, 12, 21, 16, 58, 10}), // a Monday
                ElementsAre("NEXT          LEFT      JOB",        //
                            "Mon 5:00 PM   2min      Soon",       //
                            "Mon 5:00 PM   2min      Also soon",  //
                            "Tue 12:00 AM  7h 2min   Midnight",   //
                            "Tue 9:00 AM   16h 2min  Later",      //
                            "never         -         Off (no weekday has a time)"));
}

struct CommandCase {
    const char* name;
    std::vector<std::string> arguments; // "{data}" is the fixture folder
    int exitCode;
    const char* out; // part of what is printed, "" for nothing at all
    const char* err;
};
void PrintTo(const CommandCase& row, std::ostream* os) {
    *os << row.name;
}

class RunTaskCommandTest : public EngineFixture, public testing::WithParamInterface<CommandCase> {};

TEST_P(RunTaskCommandTest, PrintsAndExitsAsAScriptExpects) {
    const CommandCase& row = GetParam();
    writeTaskFile("[Beside]\nCommandLine=/bin/sh\nMonday=9:00 AM\n");
    FakeClock clock;
    std::vector<std::string> arguments;
    for (std::string argument : row.arguments) {
        if (argument.starts_with("{data}"))
            argument = fixturePath(argument.substr(7));
        arguments.push_back(argument);
    }
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunTaskCommand(arguments, out, err), row.exitCode);
    for (const auto& [seen, wanted] : {std::pair{out.str(), row.out}, {err.str(), row.err}}) {
        if (*wanted)
            EXPECT_THAT(seen, HasSubstr(wanted));
        else
            EXPECT_EQ(seen, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    , RunTaskCommandTest,
    testing::Values(
        CommandCase{"checkSound", {"--check", "{data}/check/sound.ini"}, 0, "", ""},
        CommandCase{"checkBroken",
                    {"--check", "{data}/check/broken.ini"},
                    1,
                    "[Bad times] Monday=25:00 is not a time of day\n",
                    ""},
        CommandCase{"checkBesideTheProgram", {"--check"}, 1, "[Beside] has no HasRunToday", ""},
        CommandCase{"nextBesideTheProgram", {"--next"}, 0, "never  -     Beside (", ""},
        CommandCase{"nextNamedFile", {"--next", "{data}/check/sound.ini"}, 0, "Mon 5:00 PM", ""},
        CommandCase{
            "checkMissing", {"--check", "/no/such/Ticklane.ini"}, 1, "", "no such task file"},
        CommandCase{"nextWithoutSections",
                    {"--next", "{data}/check/no-sections.ini"},
                    1,
                    "",
                    "no sections"},
        CommandCase{"help", {"--help"}, 0, "Usage: ticklane", ""},
        CommandCase{"unknownOption", {"--start"}, 2, "", "Usage: ticklane"},
        CommandCase{"fileWithoutCommand", {"Ticklane.ini"}, 2, "", "Usage: ticklane"},
        CommandCase{"twoFiles", {"--check", "a.ini", "b.ini"}, 2, "", "Usage: ticklane"},
        CommandCase{"optionForFile", {"--check", "--next"}, 2, "", "Usage: ticklane"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
