// SPDX-License-Identifier: MIT
#include "profile/PrivateProfile.h"
#include "profile/text/ProfileText.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;
using platform::ProfileText;

namespace {

// Splits a NUL-separated list (each piece followed by a NUL) into its pieces.
std::vector<std::string> pieces(const std::string& list) {
    // Cuts at each NUL, so "ab\0c\0" gives {"ab", "c"} and an empty list gives no pieces. Text
    // after the last NUL is dropped, so a caller has to pass the list with the final piece's NUL
    // still on it.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == '\0') {
            out.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Reads the names into a 4 MiB buffer, well above the longest list these tests produce, so the cut
// rules of small buffers do not come into play. The returned count takes in the NUL after the last
// name but not the extra one that closes the list, which is the form pieces() expects.
std::vector<std::string> sectionNames(const std::string& path) {
    std::vector<char> buffer(4 << 20);
    const auto n = platform::GetPrivateProfileSectionNamesA(
        buffer.data(), static_cast<std::uint32_t>(buffer.size()), path);
    return pieces(std::string(buffer.data(), n));
}

// Works as sectionNames does, for the entries of one section. The buffer also has to hold the
// tests' longest single entry, "CommandLine=" followed by 1 MiB of text.
std::vector<std::string> sectionLines(const std::string& section, const std::string& path) {
    std::vector<char> buffer(4 << 20);
    const auto n = platform::GetPrivateProfileSectionA(
        section, buffer.data(), static_cast<std::uint32_t>(buffer.size()), path);
    return pieces(std::string(buffer.data(), n));
}

using Lines = std::vector<std::string>;

// Gives the test a private copy, so that writes do not alter the fixture itself. The copy has the
// same name each time: a second call in one test would overwrite the first copy, so a test that
// needs two files writes the other under its own name.
std::string copyOf(const TempDir& dir, const std::string& fixture) {
    return dir.write("Ticklane.ini", readFile(fixturePath("profile/" + fixture)));
}

// Lists bare names, hidden ones included, so a forgotten temporary file shows up. The iterator
// promises no order; the tests compare against a single name, a count, or an earlier listing of
// the same folder.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    return out;
}

// Every test starts without the image of an earlier test's file.
class PrivateProfile : public ::testing::Test {
protected:
    void SetUp() override { platform::ResetProfileCache(); }
    TempDir dir;
};

// ---- Reading: what the two read operations return for the fixtures --------------------

struct ReadCase {
    // Becomes the last part of the test's name through the lambda given to the instantiation, so
    // it must be unique in its table and made of letters and digits.
    const char* name;
    const char* fixture;
    // Expected section names in file order, with the spelling the file has and with repeated names
    // listed again.
    Lines names;
    std::string section; // asked of GetPrivateProfileSectionA
    Lines lines;
};
// GoogleTest finds this overload by argument-dependent lookup and uses it when it prints a
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const ReadCase& row, std::ostream* out) {
    *out << row.name;
}

// PrivateProfile is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second testing::Test base.
class ReadFixture : public PrivateProfile, public ::testing::WithParamInterface<ReadCase> {};

// Asks for the names first and then for one section of the same file, so both operations have to
// agree on where the sections begin.
TEST_P(ReadFixture, returnsNamesAndLinesAsStored) {
    const ReadCase& c = GetParam();
    const std::string path = copyOf(dir, c.fixture);
    EXPECT_EQ(sectionNames(path), c.names);
    EXPECT_EQ(sectionLines(c.section, path), c.lines);
}

// Section names match without regard to letter case, but their blanks count: " CLEAN UP " finds "[
// Clean up ]" and "Clean up" finds nothing. Repeated sections are all named, yet a read takes the
// entries of the first, so "jOb" gives the two keys of "Job" and none of "JOB". A repeated key
// inside a section is returned twice. Comment and blank lines are left out, while a line without
// an equals sign counts as an entry.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ReadFixture,
    ::testing::Values(
        ReadCase{"CommentsBlanksAndPreambleAreNoEntries",
                 "comments.ini",
                 {"Backup", " Clean up "},
                 "backup",
                 {"CommandLine=/usr/bin/rsync -a src dst", "Monday = 5:00:00 PM",
                  "  Tuesday=5:00:00 PM  ", "bare line", "HasRunToday=False"}},
        ReadCase{"NameKeepsItsSpaces",
                 "comments.ini",
                 {"Backup", " Clean up "},
                 " CLEAN UP ",
                 {"CommandLine=rm -f /tmp/x opt=1"}},
        ReadCase{"NameWithoutItsSpacesIsAnotherSection",
                 "comments.ini",
                 {"Backup", " Clean up "},
                 "Clean up",
                 {}},
        ReadCase{"CrlfLineEndsAreNotText",
                 "crlf.ini",
                 {"Backup", "Mail"},
                 "Backup",
                 {"CommandLine=rsync", "HasRunToday=False"}},
        ReadCase{"ByteOrderMarkIsNotPartOfFirstLine",
                 "bom.ini",
                 {"First", "Zweite \xc3\x9c"},
                 "First",
                 {"Key=Wert \xc3\xa4\xc3\xb6\xc3\xbc"}},
        ReadCase{"EightBitNamePassesThrough",
                 "bom.ini",
                 {"First", "Zweite \xc3\x9c"},
                 "zweite \xc3\x9c",
                 {"K=v"}},
        ReadCase{"DuplicateSectionReadsFirst",
                 "duplicates.ini",
                 {"Job", "JOB", "job"},
                 "jOb",
                 {"Key=first", "key=second"}},
        ReadCase{"NulCutsTheLineAndTheName", "nul.ini", {"A"}, "a", {"Key=va", "Key3=y"}},
        ReadCase{
            "NulEndsASectionLineBeforeItsBracket", "nul-section.ini", {"a", "b"}, "A", {"k=1"}},
        ReadCase{"UnterminatedBracketStillStartsSection",
                 "unterminated.ini",
                 {"Open", "Closed"},
                 "open",
                 {"Key=1"}},
        ReadCase{"TextAfterLastBracketIsIgnored",
                 "unterminated.ini",
                 {"Open", "Closed"},
                 "Closed",
                 {"Key=2"}},
        ReadCase{"MissingSectionGivesNothing", "crlf.ini", {"Backup", "Mail"}, "Nothing", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates two outcomes that both return 0: a file that does not exist reads as empty and leaves
// the error at 0, while a path that exists but cannot be read as a file sets an error.
TEST_F(PrivateProfile, missingFileGivesZeroAndAnEmptyList) {
    // Filled with 'x' so that the two NULs checked below must have come from the call.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(platform::GetPrivateProfileSectionNamesA(buffer, 8, dir.file("none.ini")), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
    EXPECT_EQ(platform::GetPrivateProfileSectionA("A", buffer, 8, dir.file("none.ini")), 0u);
    // A directory or a device is not a profile file and is not read (a FIFO would block).
    EXPECT_EQ(platform::GetLastError(), 0) << "a missing file is no failure";
    // The error was 0 after the previous call, so EISDIR here and after the next call is set by
    // the read of the folder.
    EXPECT_EQ(platform::GetPrivateProfileSectionNamesA(buffer, 8, dir.path()), 0u);
    EXPECT_EQ(platform::GetLastError(), EISDIR) << "but a folder in its place cannot be read";
    EXPECT_EQ(platform::GetPrivateProfileSectionA("A", buffer, 8, dir.path()), 0u);
    EXPECT_EQ(platform::GetLastError(), EISDIR);
    // This device delivers bytes without end, so a read up to the end of the file would not
    // return. Which error is reported is left open; it just has to be something other than 0.
    EXPECT_EQ(platform::GetPrivateProfileSectionNamesA(buffer, 8, "/dev/zero"), 0u);
    EXPECT_NE(platform::GetLastError(), 0);
}

// Runs the read as another user, because root may read a file whatever its mode says.
TEST_F(PrivateProfile, fileWithoutReadPermissionTellsWhy) {
    const std::string path = dir.write("Ticklane.ini", "[A]\nK=1\n");
    // Write permission for the owner and no read permission for anyone.
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    // The other user must be able to pass through the folder. If the folder were closed, EACCES
    // would come from there and the test would pass without the file's own mode being tried.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const auto result = asUnprivilegedUser([&] {
        char buffer[64];
        const auto count = platform::GetPrivateProfileSectionNamesA(buffer, 64, path);
        // Both numbers travel back as one string, count first, and the error is fetched right
        // after the call it belongs to. The expected text is "0 " followed by the value of EACCES.
        return std::to_string(count) + " " + std::to_string(platform::GetLastError());
    });
    // An empty result means that the callback could not be run as another user, so there is
    // nothing to judge.
    if (!result)
        GTEST_SKIP() << kNoUnprivilegedUser;
    EXPECT_EQ(*result, "0 " + std::to_string(EACCES));
}

// ---- The count rules of the buffers -------------------------------------------------

struct CopyCase {
    const char* name;
    // The full list with a NUL after each piece but without the extra NUL that closes it; copyList
    // has to add that one.
    std::string list;
    // Size passed to the call; the real buffer is four characters longer.
    std::uint32_t size;
    // For sizes of 2 and more this is the smaller of the list's length and size - 2.
    std::uint32_t count;
    std::string buffer; // the first count + 1 (or size) characters after the call
};
void PrintTo(const CopyCase& row, std::ostream* out) {
    *out << row.name;
}

// Needs no file and no profile cache, so it uses the plain parameter fixture instead of
// PrivateProfile.
class CopyList : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyList, followsTheCountRules) {
    const CopyCase& c = GetParam();
    // The four extra '#' characters stand behind the size the call is told about, so a write past
    // that size changes them.
    std::string buffer(c.size + 4, '#');
    EXPECT_EQ(platform::copyList(c.list, buffer.data(), c.size), c.count);
    // Compares as many characters as the row gives; what lies between them and the end of the
    // stated size is not checked.
    EXPECT_EQ(buffer.substr(0, c.buffer.size()), c.buffer);
    EXPECT_EQ(buffer.substr(c.size), "####") << "wrote past the buffer";
}

// With "ab\0c\0", 5 characters long, size 10 returns 5. Size 6 holds the list and its closing NUL
// exactly, yet returns 4, as a cut list would. Size 7 returns 5, which is again size - 2 although
// one character is left over. A caller therefore cannot tell a full list from a cut one by a
// result of size - 2 and has to ask again with more room. Size 1 gets a lone NUL, and size 0 gets
// nothing written.
INSTANTIATE_TEST_SUITE_P(
    Buffers, CopyList,
    ::testing::Values(CopyCase{"EmptyListIsTwoNuls", "", 4, 0, "\0\0"s},
                      CopyCase{"FitsWithRoom", "ab\0c\0"s, 10, 5, "ab\0c\0\0"s},
                      CopyCase{"FillsBufferExactlyIsSizeMinusTwo", "ab\0c\0"s, 6, 4, "ab\0c\0\0"s},
                      CopyCase{"ThreeNamesFillingTwentyEight", "aaaaaaaa\0bbbbbbbb\0cccccccc\0"s,
                               28, 26, "aaaaaaaa\0bbbbbbbb\0cccccccc\0\0"s},
                      CopyCase{"OneShortIsSizeMinusTwo", "ab\0c\0"s, 5, 3, "ab\0\0\0"s},
                      CopyCase{"ExactlySizeMinusTwoAsksForMore", "ab\0c\0"s, 7, 5, "ab\0c\0\0"s},
                      CopyCase{"FarTooSmallIsCutWithTwoNuls", "abcdef\0"s, 4, 2, "ab\0\0"s},
                      CopyCase{"OneCharacterBuffer", "ab\0"s, 1, 0, "\0"s},
                      CopyCase{"ZeroBuffer", "ab\0"s, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the case where the length of the list happens to equal size - 2, through the file
// operation instead of copyList alone.
TEST_F(PrivateProfile, nameListOfExactlySizeMinusTwoFitsOnlyTheNextSize) {
    // 102 names "Job0000".."Job0101" plus "X": 102 * 10 + 2 = 1022 characters with the NULs.
    std::string text;
    std::string expected;
    for (int i = 0; i < 102; ++i) {
        // Pads the number to four digits so that each name has the same length: 7 becomes
        // "Job0007xx", nine characters and ten with its NUL. The padding count is 4 minus the
        // number of digits, so the loop must stay below 10000.
        const std::string name =
            "Job" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + "xx";
        text += "[" + name + "]\nk=v\n";
        expected += name + '\0';
    }
    text += "[X]\n";
    expected += "X\0"s;
    // Guards the arithmetic of the test itself: with any other length, 1024 would no longer be the
    // size that gives the ambiguous answer.
    ASSERT_EQ(expected.size(), 1022u);
    const std::string path = dir.write("n.ini", text);
    std::vector<char> small(1024);
    // 1022 is 1024 - 2, the same answer a cut list would give.
    EXPECT_EQ(platform::GetPrivateProfileSectionNamesA(small.data(), 1024, path), 1022u);
    std::vector<char> grown(2044);
    // A cut list would return 2042 here, so 1022 now proves that the list is complete.
    ASSERT_EQ(platform::GetPrivateProfileSectionNamesA(grown.data(), 2044, path), 1022u);
    EXPECT_EQ(std::string(grown.data(), 1022), expected);
    // The closing NUL sits just past the counted characters.
    EXPECT_EQ(grown[1022], '\0');
}

// Checks that the entries of a section follow the same count rules as the list of names.
TEST_F(PrivateProfile, sectionThatDoesNotFitReturnsSizeMinusTwo) {
    const std::string path = dir.write("s.ini", "[A]\nCommandLine=0123456789\nB=1\n");
    char buffer[12];
    // The first ten characters, "CommandLin", are kept, and the last two places of the buffer take
    // the NULs. The cut pays no heed to where an entry ends.
    EXPECT_EQ(platform::GetPrivateProfileSectionA("A", buffer, sizeof buffer, path), 10u);
    EXPECT_EQ(buffer[10], '\0');
    EXPECT_EQ(buffer[11], '\0');
    char exact[28]; // "CommandLine=0123456789" NUL "B=1" NUL NUL: 28 characters
    // The list with its closing NUL fills the 28 characters to the last one, and the result is
    // still 28 - 2 = 26.
    EXPECT_EQ(platform::GetPrivateProfileSectionA("A", exact, sizeof exact, path), 26u);
    EXPECT_EQ(std::string(exact, 28), "CommandLine=0123456789\0B=1\0\0"s);
    // One character fewer no longer holds the list, and the result drops to 27 - 2 = 25.
    EXPECT_EQ(platform::GetPrivateProfileSectionA("A", exact, 27, path), 25u);
}

// ---- Rewriting text in memory: only the lines a write owns change -------------------

struct EditCase {
    const char* name;
    std::string before;
    // Held as std::function because the helpers below return lambdas of different types, which one
    // table could not store otherwise.
    std::function<void(ProfileText&)> edit;
    std::string after;
};
void PrintTo(const EditCase& row, std::ostream* out) {
    *out << row.name;
}

class Edit : public ::testing::TestWithParam<EditCase> {};

// Compares the whole rendered text, so a line that moved, vanished or changed its line end fails
// the case just as a wrong value does.
TEST_P(Edit, changesOnlyTheLinesItOwns) {
    const EditCase& c = GetParam();
    ProfileText text = ProfileText::parse(c.before);
    c.edit(text);
    EXPECT_EQ(text.render(), c.after);
}

// Builds an edit that sets one key; strings are captured by value because the edit runs long after
// this call returned. The section and key match in any letter case. A found line keeps its own
// spelling and the blanks up to the value, while blanks after the old value go: "  Key\t=  old  "
// becomes "  Key\t=  new". If the key is repeated, each of its lines takes the value. A line
// without an equals sign is rewritten whole, "Flag" to "flag=x".
auto setKey(std::string s, std::string k, std::string v) {
    return [=](ProfileText& t) { t.setKey(s, k, v); };
}
// New lines take the places of the old entries one by one, and comments between them stay put.
// With one new line for the three entries of "Backup", it replaces the first, the other two
// vanish, and "; weekend only" remains. Surplus new lines follow the last entry, or the header if
// the section had no entries. An empty list leaves just the header.
auto replace(std::string s, std::vector<std::string> lines) {
    return [=](ProfileText& t) {
        // The views point into the strings captured by this lambda, which live as long as it does.
        // They are made at each call because views stored beside the strings would still point
        // into the old object after the lambda was copied.
        std::vector<std::string_view> views(lines.begin(), lines.end());
        t.replaceSection(s, views);
    };
}
// Removal reaches every section of that name, unlike replaceSection, which changes the first.
// Comments between the entries go with the section, but a comment after the last entry stays,
// since it may describe what follows.
auto removeSection(std::string s) {
    return [=](ProfileText& t) { t.removeSection(s); };
}

// The blank line and "; cleans up" stand after the last entry of "Backup" and before the next
// header. New keys must go in above them, and removing "Backup" must take the blank line but leave
// the comment.
const std::string kJobs = "; jobs\n"
                          "[Backup]\n"
                          "CommandLine=rsync\n"
                          "; weekend only\n"
                          "Saturday = 5:00:00 PM\n"
                          "HasRunToday = True\n"
                          "\n"
                          "; cleans up\n"
                          "[Clean]\n"
                          "CommandLine=rm\n";

// Lines that an edit adds use the line end of the text they join: a CRLF text gets CRLF, and an
// empty text gets LF. If the last line has no end, it is given one first, so "[A]\nK=1" plus key L
// becomes "[A]\nK=1\nL=2\n" and the two entries do not run together. A missing section is appended
// at the end both by setKey and by replaceSection, but removing a missing one changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Text, Edit,
    ::testing::Values(
        EditCase{"KeyReplacedInPlaceKeepingItsSpacing", kJobs,
                 setKey("backup", "HASRUNTODAY", "False"),
                 "; jobs\n[Backup]\nCommandLine=rsync\n; weekend only\nSaturday = 5:00:00 PM\n"
                 "HasRunToday = False\n\n; cleans up\n[Clean]\nCommandLine=rm\n"},
        EditCase{"NewKeyGoesAfterLastEntryBeforeTrailingLines", kJobs,
                 setKey("Backup", "Monday", "1:00:00 AM"),
                 "; jobs\n[Backup]\nCommandLine=rsync\n; weekend only\nSaturday = 5:00:00 PM\n"
                 "HasRunToday = True\nMonday=1:00:00 AM\n\n; cleans up\n[Clean]\nCommandLine=rm\n"},
        EditCase{"KeyFoundWithoutBlanksAround", "[A]\n  Key\t=  old  \n", setKey("A", "Key", "new"),
                 "[A]\n  Key\t=  new\n"},
        EditCase{"EveryDuplicateKeyLineTakesValue", "[A]\nKey=1\nkey=2\n", setKey("A", "KEY", "3"),
                 "[A]\nKey=3\nkey=3\n"},
        EditCase{"LineWithoutEqualsIsTheKey", "[A]\nFlag\n", setKey("A", "flag", "x"),
                 "[A]\nflag=x\n"},
        EditCase{"MissingSectionAppendedAtEnd", kJobs, setKey("New", "K", "V"),
                 kJobs + "[New]\nK=V\n"},
        EditCase{"EmptyTextGetsLfSection", "", setKey("A", "K", "V"), "[A]\nK=V\n"},
        EditCase{"CrlfFileGetsCrlfLines", "[A]\r\nK=1\r\n", setKey("B", "K", "2"),
                 "[A]\r\nK=1\r\n[B]\r\nK=2\r\n"},
        EditCase{"LastLineWithoutEndIsEndedBeforeNewOne", "[A]\nK=1", setKey("A", "L", "2"),
                 "[A]\nK=1\nL=2\n"},
        EditCase{"HeaderAtEndWithoutLineEnd", "[A]", setKey("a", "K", "1"), "[A]\nK=1\n"},
        EditCase{
            "ReplaceWithSameLinesChangesNothing", kJobs,
            replace("BACKUP", {"CommandLine=rsync", "Saturday = 5:00:00 PM", "HasRunToday = True"}),
            kJobs},
        EditCase{"ReplaceKeepsCommentsBetweenEntries", kJobs,
                 replace("Backup", {"CommandLine=cp", "Saturday=6:00:00 PM", "HasRunToday=False"}),
                 "; jobs\n[Backup]\nCommandLine=cp\n; weekend only\nSaturday=6:00:00 PM\n"
                 "HasRunToday=False\n\n; cleans up\n[Clean]\nCommandLine=rm\n"},
        EditCase{"ReplaceWithFewerLinesDropsTheRest", kJobs, replace("Backup", {"CommandLine=cp"}),
                 "; jobs\n[Backup]\nCommandLine=cp\n; weekend only\n\n; cleans up\n[Clean]\n"
                 "CommandLine=rm\n"},
        EditCase{"ReplaceWithMoreLinesAddsAfterLastEntry", "[A]\nK=1\n\n[B]\n",
                 replace("A", {"K=1", "L=2"}), "[A]\nK=1\nL=2\n\n[B]\n"},
        EditCase{"EmptyBlockLeavesHeaderOnly", kJobs, replace("Clean", {}),
                 "; jobs\n[Backup]\nCommandLine=rsync\n; weekend only\nSaturday = 5:00:00 PM\n"
                 "HasRunToday = True\n\n; cleans up\n[Clean]\n"},
        EditCase{"ReplaceMissingSectionAppendsIt", "[A]\r\nK=1", replace("B", {}),
                 "[A]\r\nK=1\r\n[B]\r\n"},
        EditCase{"ReplaceSectionWithoutEntriesPutsLinesUnderHeader", "[A]\n; note\n[B]\n",
                 replace("A", {"K=1"}), "[A]\nK=1\n; note\n[B]\n"},
        EditCase{"ReplaceChangesFirstOfDuplicates", "[A]\nK=1\n[a]\nK=2\n", replace("A", {"K=3"}),
                 "[A]\nK=3\n[a]\nK=2\n"},
        EditCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\nK=1\n", setKey("A", "K", "2"),
                 "\xEF\xBB\xBF[A]\nK=2\n"},
        EditCase{"KeyOfSectionCutAtNulFoundInPlace", "[a]\0junk]\nk=1\n"s, setKey("A", "k", "9"),
                 "[a]\0junk]\nk=9\n"s},
        EditCase{"NulLineKeptThroughRewrite", "[A]\n\0junk\nK=1\n"s, replace("A", {"K=2"}),
                 "[A]\n\0junk\nK=2\n"s},
        EditCase{"RemoveTakesEntriesAndBlankLinesAfterKeepsNextComment", kJobs,
                 removeSection("backup"), "; jobs\n; cleans up\n[Clean]\nCommandLine=rm\n"},
        EditCase{"RemoveLastSection", kJobs, removeSection("Clean"),
                 "; jobs\n[Backup]\nCommandLine=rsync\n; weekend only\nSaturday = 5:00:00 PM\n"
                 "HasRunToday = True\n\n; cleans up\n"},
        EditCase{"RemoveTakesEveryDuplicate", "[A]\nK=1\n[B]\nK=2\n[a]\nK=3\n", removeSection("A"),
                 "[B]\nK=2\n"},
        EditCase{"RemoveMissingChangesNothing", kJobs, removeSection("None"), kJobs}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever the input, three things must hold: rendering without an edit gives back the same bytes,
// a key can be set afterwards, and the result parses again with that key's section in it.
TEST(ProfileTextBadInput, anyBytesParseAndRoundTrip) {
    // The fixed seed makes the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    // One entry with a value of 1 MiB, followed by a header that consists of more than a million
    // opening brackets and is not closed.
    const std::string longLine = "[Big]\nCommandLine=" + std::string(1 << 20, 'x') + "\n[" +
                                 std::string(1 << 20, '[') + "\n";
    // A CR alone can end a line, so this is about a million empty lines with no other text.
    const std::string manyCarriageReturns(1 << 20, '\r');
    for (const std::string& bytes :
         {garbage, longLine, manyCarriageReturns, "["s, "]"s, "\r\r\n\0"s, "\xEF\xBB"s}) {
        ProfileText text = ProfileText::parse(bytes);
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both strings on a
        // failure, and these can be over a megabyte long.
        EXPECT_TRUE(text.render() == bytes) << "parse and render changed the bytes";
        std::string lines;
        // The result is ignored, since most of these inputs have no such section; the call just
        // has to cope with the text.
        text.sectionLines("Big", lines);
        // Works for each input: the section is found where it exists and appended where it does
        // not, so the checks after it can expect it.
        text.setKey("Big", "HasRunToday", "True");
        EXPECT_TRUE(text.hasSection("big"));
        EXPECT_TRUE(ProfileText::parse(text.render()).sectionLines("Big", lines));
    }
    std::string lines;
    ProfileText big = ProfileText::parse(longLine);
    ASSERT_TRUE(big.sectionLines("Big", lines));
    // 12 characters for "CommandLine=", 1048576 for the value and 1 for the NUL after the entry,
    // 1048589 together. The long header behind it starts a section of its own and adds nothing.
    EXPECT_EQ(lines.size(), std::string("CommandLine=").size() + (1u << 20) + 1);
}

// Alternates the two kinds of edit on two sections, so that each has to find its place again after
// the other moved the text.
TEST(ProfileTextStorage, manyWritesKeepTheTextRight) {
    // Enough rewrites that replaced pieces outweigh the text and it is rebuilt in between.
    ProfileText text = ProfileText::parse("; head\n[A]\nK=0\n; tail\n[B]\nL=x\n");
    for (int i = 1; i <= 5000; ++i) {
        // The value grows from 41 to 44 characters as the number gains digits, so the new text
        // does not always fit in the room of the old.
        text.setKey("A", "K", std::to_string(i) + std::string(40, 'v'));
        text.replaceSection("B", {"L=" + std::to_string(i)});
    }
    // Only the last round, 5000, may show, with both comments and the section order as they were
    // at the start.
    EXPECT_EQ(text.render(),
              "; head\n[A]\nK=5000" + std::string(40, 'v') + "\n; tail\n[B]\nL=5000\n");
    // Looking a section up by name must still work after the rebuilds, not just rendering.
    EXPECT_TRUE(text.hasSection("a"));
}

TEST(ProfileTextStorage, removingManySameNamedSectionsKeepsEveryNote) {
    // The notes after each removed section join the text before it, in order.
    std::string text = "; head\n";
    std::string expected = text;
    // Each round adds one section and the note behind it. For round 0, "[Dup]\nk=0\n; note 0\n"
    // goes in, and "; note 0\n" is what must be left.
    for (int i = 0; i < 16000; ++i) {
        text += "[Dup]\nk=" + std::to_string(i) + "\n; note " + std::to_string(i) + "\n";
        expected += "; note " + std::to_string(i) + "\n";
    }
    text += "[Keep]\nx=1\n";
    expected += "[Keep]\nx=1\n";
    ProfileText profile = ProfileText::parse(text);
    // One call removes all 16000 sections.
    ASSERT_TRUE(profile.removeSection("dup"));
    EXPECT_TRUE(profile.render() == expected);
    // The notes are now plain text ahead of "[Keep]" and must not count as sections.
    EXPECT_EQ(profile.sectionCount(), 1u);
}

// ---- Writes through the file operations ---------------------------------------------

TEST_F(PrivateProfile, writeKeepsEveryOtherLineOfTheFileByteForByte) {
    // The expected text further down is the whole fixture with two places changed, so it also pins
    // the comments, blank lines and odd spacing around them.
    const std::string path = copyOf(dir, "comments.ini");
    // Found in any letter case, but the file keeps its own spelling: the header stays "[Backup]"
    // and the key stays "HasRunToday".
    ASSERT_TRUE(platform::WritePrivateProfileStringA("BACKUP", "hasruntoday", "True", path));
    // The block holds two lines, each with its NUL, and the literal's own terminator supplies the
    // extra NUL that ends the block. The section had one entry, so the first line replaces it and
    // "Monday=" is added below.
    ASSERT_TRUE(platform::WritePrivateProfileSectionA(" clean up ",
                                                      "CommandLine=rm -f /tmp/y\0Monday=\0", path));
    EXPECT_EQ(
        readFile(path),
        "; Ticklane task file, edited by hand\n\n[Backup]\nCommandLine=/usr/bin/rsync -a src dst\n"
        "; runs on weekdays only\nMonday = 5:00:00 PM\n  Tuesday=5:00:00 PM  \nbare line\n\n"
        "HasRunToday=True\n\n; the next job cleans up\n[ Clean up ]\nCommandLine=rm -f /tmp/y\n"
        "Monday=\n");
}

TEST_F(PrivateProfile, crlfAndByteOrderMarkSurviveWrites) {
    const std::string crlf = copyOf(dir, "crlf.ini");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Mail", "HasRunToday", "True", crlf));
    // The literal is two NULs in a row, an empty block: the section is created with no entries. A
    // null pointer in its place would ask for removal.
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("Log", "\0", crlf));
    EXPECT_EQ(readFile(crlf), "[Backup]\r\nCommandLine=rsync\r\nHasRunToday=False\r\n\r\n[Mail]\r\n"
                              "CommandLine=mutt\r\nHasRunToday=True\r\n\r\n[Log]\r\n");
    const std::string bom = dir.write("bom.ini", readFile(fixturePath("profile/bom.ini")));
    // The header to be found comes directly after the byte order mark, so the mark must not be
    // taken as part of it, and it has to be written back in front.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("first", "key", "neu", bom));
    EXPECT_EQ(readFile(bom), "\xef\xbb\xbf[First]\nKey=neu\n[Zweite \xc3\x9c]\nK=v\n");
}

// Files that end their lines with CR alone, a doubled CR before the LF, or a CR without the
// LF at the very end: names and values never hold a CR, a key write keeps every other byte
// and uses the file's own line end, and a whole-file save of what was read changes nothing.
struct LineEndCase {
    const char* name;
    const char* fixture;
    Lines names;
    std::string section; // read, then written
    Lines lines;
    // A key the section does not have yet tests where the new line goes and how it ends; an
    // existing key tests the rewrite in place.
    std::string key, value;
    std::string after; // the file after the key write
    // What the section reads after the write; it must be free of any CR even where the file has
    // doubled ones.
    Lines linesAfter;
};
void PrintTo(const LineEndCase& row, std::ostream* out) {
    *out << row.name;
}

class LineEnds : public PrivateProfile, public ::testing::WithParamInterface<LineEndCase> {};

// Goes through three stages on one file: read it, write a single key, then write back each section
// with the lines just read. The last stage must leave the bytes that the key write produced.
TEST_P(LineEnds, readRewriteAndSaveWholeKeepEveryOtherByte) {
    const LineEndCase& c = GetParam();
    const std::string path = copyOf(dir, c.fixture);
    EXPECT_EQ(sectionNames(path), c.names);
    EXPECT_EQ(sectionLines(c.section, path), c.lines);

    // Checked on the disk and then by reading again, so both the bytes and the image behind the
    // read operations have to be right.
    ASSERT_TRUE(platform::WritePrivateProfileStringA(c.section, c.key, c.value, path));
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(sectionLines(c.section, path), c.linesAfter);

    // What a whole-file save does: every section written back with the lines it read.
    for (const std::string& name : sectionNames(path)) {
        // Joins the lines into a block: "x=1" and "z=3" become "x=1\0z=3\0\0". The extra NUL marks
        // the end, and it also makes a proper empty block for a section without lines.
        std::string block;
        for (const std::string& line : sectionLines(name, path))
            block += line + '\0';
        block += '\0';
        EXPECT_TRUE(platform::WritePrivateProfileSectionA(name, block.c_str(), path)) << name;
    }
    // Writing a line with the text it already has must keep its own line end, however unusual,
    // such as a CR doubled before the LF.
    EXPECT_EQ(readFile(path), c.after);
}

// A line that is rewritten keeps the end it had, while an added line takes the end the file uses.
// In "doubled-cr.ini" the line for Monday keeps its doubled CR, but the new "n=1" ends in a single
// CR and LF. In "mixed-ends.ini" the last line, "w=4", has no end at all, so it is given one
// before "[d]" is put below it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LineEnds,
    ::testing::Values(
        LineEndCase{"CarriageReturnOnlyGetsCarriageReturnLines",
                    "cr-only.ini",
                    {"a", "b"},
                    "A",
                    {"x=1"},
                    "z",
                    "3",
                    "[a]\rx=1\rz=3\r; note\r\r[b]\ry=2\r",
                    {"x=1", "z=3"}},
        // The new line's CR and the blank line's LF read as one line end: no byte moves,
        // and blank lines are never entries, so nothing read changes.
        LineEndCase{"CarriageReturnNewKeyBeforeBlankLineFeedLine",
                    "cr-then-lf.ini",
                    {"a", "b"},
                    "a",
                    {"x=1"},
                    "z",
                    "3",
                    "[a]\rx=1\nz=3\r\n; note\r[b]\ry=2\r",
                    {"x=1", "z=3"}},
        LineEndCase{"DoubledCarriageReturnStaysWhereItIs",
                    "doubled-cr.ini",
                    {"Job", "Next"},
                    "job",
                    {"Monday=5:00 PM", "HasRunToday=False"},
                    "MONDAY",
                    "6:00 PM",
                    "[Job]\r\nMonday=6:00 PM\r\r\nHasRunToday=False\r\r\n\r\r\n[Next]\r\nk=v\r\r\n",
                    {"Monday=6:00 PM", "HasRunToday=False"}},
        LineEndCase{"DoubledCarriageReturnNewKeyGetsTheFilesEnd",
                    "doubled-cr.ini",
                    {"Job", "Next"},
                    "Next",
                    {"k=v"},
                    "n",
                    "1",
                    "[Job]\r\nMonday=5:00 PM\r\r\nHasRunToday=False\r\r\n\r\r\n[Next]\r\nk=v\r\r\n"
                    "n=1\r\n",
                    {"k=v", "n=1"}},
        LineEndCase{"LoneFinalCarriageReturnRewritten",
                    "lone-final-cr.ini",
                    {"Job"},
                    "Job",
                    {"CommandLine=true", "HasRunToday=True"},
                    "HasRunToday",
                    "False",
                    "[Job]\r\nCommandLine=true\r\nHasRunToday=False\r",
                    {"CommandLine=true", "HasRunToday=False"}},
        LineEndCase{"LoneFinalCarriageReturnThenNewKey",
                    "lone-final-cr.ini",
                    {"Job"},
                    "Job",
                    {"CommandLine=true", "HasRunToday=True"},
                    "Monday",
                    "5:00 PM",
                    "[Job]\r\nCommandLine=true\r\nHasRunToday=True\rMonday=5:00 PM\r\n",
                    {"CommandLine=true", "HasRunToday=True", "Monday=5:00 PM"}},
        LineEndCase{"MixedEndsNewKeyAfterLastEntry",
                    "mixed-ends.ini",
                    {"a", "b", "c"},
                    "b",
                    {"y=2", "z=3"},
                    "q",
                    "6",
                    "; mixed\r\n[a]\nx=1\r\n\r[b]\ry=2\r\r\nz=3\nq=6\r\n\n[c]\r\nw=4",
                    {"y=2", "z=3", "q=6"}},
        LineEndCase{"MixedEndsNewSectionAfterUnendedLastLine",
                    "mixed-ends.ini",
                    {"a", "b", "c"},
                    "d",
                    {},
                    "k",
                    "5",
                    "; mixed\r\n[a]\nx=1\r\n\r[b]\ry=2\r\r\nz=3\n\n[c]\r\nw=4\r\n[d]\r\nk=5\r\n",
                    {"k=5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one file from its creation by the first write through an added section to the removal of
// a section.
TEST_F(PrivateProfile, absentBlockRemovesSectionAndMissingFileIsCreated) {
    const std::string path = dir.file("new.ini");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Job", "CommandLine", "true", path));
    // The s suffix counts the NUL that is written out, and c_str() adds another, so the block is
    // properly ended. The temporary string lives until the call returns.
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("Other", "K=1\0"s.c_str(), path));
    EXPECT_EQ(readFile(path), "[Job]\nCommandLine=true\n[Other]\nK=1\n");
    // A null block removes the header too, whereas an empty block would leave "[Job]" standing.
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("job", nullptr, path));
    EXPECT_EQ(readFile(path), "[Other]\nK=1\n");
    // Removing from a file that is not there creates nothing.
    EXPECT_TRUE(platform::WritePrivateProfileSectionA("Job", nullptr, dir.file("none.ini")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.ini")));
}

// A write that puts a new file in the old one's place has to carry the mode over and clean up
// after itself; both are checked here.
TEST_F(PrivateProfile, writeKeepsPermissionsAndLeavesNoTemporaryFile) {
    const std::string path = dir.write("Ticklane.ini", "[A]\nK=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "2", path));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Compares the full listing, so a leftover fails the test under whatever name it has.
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Ticklane.ini"});
}

// If the new file were moved to the path as given, it would take the place of the link and leave
// the target with its old content. The path has to be followed to the real file first.
TEST_F(PrivateProfile, writeThroughALinkChangesTheTargetAndKeepsTheLink) {
    std::filesystem::create_directory(dir.file("elsewhere"));
    const std::string target = dir.write("elsewhere/Ticklane.ini", "[A]\nK=1\n");
    const std::string link = dir.file("Ticklane.ini");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "2", link));
    // is_symlink looks at the link itself and does not follow it.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[A]\nK=2\n");
}

TEST_F(PrivateProfile, readOnlyFileIsRefusedWithEaccesAndLeftAsItIs) {
    // The owner's write bit decides, so this holds for root as well.
    const std::string path = dir.write("Ticklane.ini", "[A]\nK=1\n");
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // Tried by the direct path and through the link, since the mode that matters is the target's
    // in both cases.
    for (const std::string& name : {path, link}) {
        EXPECT_FALSE(platform::WritePrivateProfileStringA("A", "K", "2", name));
        EXPECT_EQ(platform::GetLastError(), EACCES);
        EXPECT_FALSE(platform::WritePrivateProfileSectionA("A", "K=2\0", name));
        EXPECT_EQ(platform::GetLastError(), EACCES);
        // Opened anew for each of the two paths and closed at the end of the round. The refusal
        // has to come from the write itself and not wait for a commit.
        platform::ProfileWriteBatch batch(name);
        EXPECT_FALSE(platform::WritePrivateProfileStringA("B", "K", "2", name));
        EXPECT_EQ(platform::GetLastError(), EACCES) << "a batch fails at its first write";
    }
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // The file and the link make two.
    EXPECT_EQ(folderEntries(dir.path()).size(), 2u) << "a temporary file was left";
}

TEST_F(PrivateProfile, fileWeMayNotWriteIsNotReplacedThroughAWritableFolder) {
    // Only the file's mode stops this write: the folder lets anyone create and rename.
    const std::string path = dir.write("Ticklane.ini", "[A]\nK=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // With this mode anyone may replace files in the folder by renaming, so the folder does not
    // hinder the write and a refusal must come from a check of the file's own mode.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const auto result = asUnprivilegedUser([&] {
        const bool written = platform::WritePrivateProfileStringA("A", "K", "2", path);
        return std::to_string(written) + " " + std::to_string(platform::GetLastError());
    });
    if (!result)
        GTEST_SKIP() << kNoUnprivilegedUser;
    // When the tests do not run as root, the callback may run as the owner of the file, whose
    // write is allowed. Root is left out of this test because access() grants it writing whatever
    // the mode is.
    if (geteuid() != 0 && access(path.c_str(), W_OK) == 0)
        GTEST_SKIP() << "the file is ours, so its mode lets us write it";
    EXPECT_EQ(*result, "0 " + std::to_string(EACCES));
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Ticklane.ini"});
}

TEST_F(PrivateProfile, newFileTakesTheModeMaskWithoutChangingIt) {
    const mode_t old = umask(027);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "1", dir.file("new.ini")));
    // umask can report the mask only by setting another, so this one call both reads the mask left
    // by the write and restores the one the test began with.
    const mode_t after = umask(old);
    EXPECT_EQ(after, 027u);
    struct stat st;
    ASSERT_EQ(stat(dir.file("new.ini").c_str(), &st), 0);
    // The usual 0666 for new files without the bits of 027 gives 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What a killed write leaves behind is removed the next time the file is written or read
// from disk, once no write can still own it; nothing else in the folder is touched.
struct LeftoverCase {
    const char* name;
    std::string entry; // created in the folder beside Ticklane.ini
    enum Kind { File, Folder, Link } kind;
    // How far before the present the entry is dated; place() sets the time back by this much.
    int ageSeconds;
    bool removed;
};
void PrintTo(const LeftoverCase& row, std::ostream* out) {
    *out << row.name;
}

class Leftover : public PrivateProfile, public ::testing::WithParamInterface<LeftoverCase> {
protected:
    // Creates the entry and dates it. It returns void because GoogleTest's ASSERT macros leave the
    // function with a plain return.
    void place(const std::string& victim) {
        const LeftoverCase& c = GetParam();
        const std::string at = dir.file(c.entry);
        if (c.kind == LeftoverCase::File)
            dir.write(c.entry, "[A]\nK=0\n");
        else if (c.kind == LeftoverCase::Folder)
            std::filesystem::create_directory(at);
        else
            ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        // Access and modification time get the same value, the present minus the case's age.
        timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= c.ageSeconds;
        times[1] = times[0];
        // AT_SYMLINK_NOFOLLOW dates the link itself. Without it the time would be set on the
        // victim, and the link would still look new.
        ASSERT_EQ(utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // lstat reports on the entry itself, so a link counts as present whatever happened to its
    // target.
    bool present() const {
        struct stat st;
        return lstat(dir.file(GetParam().entry).c_str(), &st) == 0;
    }
};

// Tries both occasions for the cleanup, first a write and then a load from disk, with the same
// entry in place.
TEST_P(Leftover, isRemovedOnlyWhenStaleAndOurs) {
    const std::string path = dir.write("Ticklane.ini", "[A]\nK=1\n");
    const std::string victim = dir.write("victim.txt", "keep me");

    place(victim);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "2", path));
    EXPECT_EQ(present(), !GetParam().removed) << "after a write";

    // If the write has removed the entry, it is put back so that the load gets one to deal with as
    // well.
    if (!present())
        place(victim);
    // Without the reset, the names could come from the image the write left behind, and the folder
    // would not be visited.
    platform::ResetProfileCache();
    EXPECT_EQ(sectionNames(path), Lines{"A"});
    EXPECT_EQ(present(), !GetParam().removed) << "after a load";
    // The link case points at this file, so a cleanup that followed links would show here.
    EXPECT_EQ(readFile(victim), "keep me");
}

// An entry goes when everything fits: a dot, the name of the file being written, ".ticklane-",
// exactly six letters or digits, a regular file, and enough age. Each of the other rows breaks one
// of these conditions and must stay. An age of 120 seconds is old enough and 5 seconds is not; the
// limit lies somewhere between them.
INSTANTIATE_TEST_SUITE_P(
    Names, Leftover,
    ::testing::Values(LeftoverCase{"StaleTemporaryOfTheFile", ".Ticklane.ini.ticklane-Ab12Cd",
                                   LeftoverCase::File, 120, true},
                      LeftoverCase{"FreshTemporaryMayBeALiveWrites",
                                   ".Ticklane.ini.ticklane-Ab12Cd", LeftoverCase::File, 5, false},
                      LeftoverCase{"TemporaryOfAnotherFile", ".Other.ini.ticklane-Ab12Cd",
                                   LeftoverCase::File, 120, false},
                      LeftoverCase{"UsersOwnHiddenCopy", ".Ticklane.ini.backup", LeftoverCase::File,
                                   120, false},
                      LeftoverCase{"RandomPartTooShort", ".Ticklane.ini.ticklane-Ab12C",
                                   LeftoverCase::File, 120, false},
                      LeftoverCase{"RandomPartNotLettersOrDigits", ".Ticklane.ini.ticklane-Ab.2Cd",
                                   LeftoverCase::File, 120, false},
                      LeftoverCase{"WithoutTheDot", "Ticklane.ini.ticklane-Ab12Cd",
                                   LeftoverCase::File, 120, false},
                      LeftoverCase{"FolderOfThatName", ".Ticklane.ini.ticklane-Ab12Cd",
                                   LeftoverCase::Folder, 120, false},
                      LeftoverCase{"LinkOfThatName", ".Ticklane.ini.ticklane-Ab12Cd",
                                   LeftoverCase::Link, 120, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests run as root, whom a read-only file or folder does not stop; these paths stop root too.
struct FailCase {
    const char* name;
    // A function instead of a string, because the path depends on the temporary folder of the
    // running test, which does not exist when the table is built. It may also create what the case
    // needs.
    std::function<std::string(const TempDir&)> path;
    int error; // 0: any error
};
void PrintTo(const FailCase& row, std::ostream* out) {
    *out << row.name;
}

class FailingWrite : public PrivateProfile, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailingWrite, reportsTheSystemErrorAndChangesNothing) {
    const FailCase& c = GetParam();
    // Serves as the bystander that must not change, and also as the plain file that one case uses
    // as if it were a folder, so it has to exist before the writes.
    const std::string keep = dir.write("keep.ini", "[A]\nK=1\n");
    const std::string path = c.path(dir);
    // Taken after the path function has run, since that may create a folder of its own.
    const auto before = folderEntries(dir.path());
    EXPECT_FALSE(platform::WritePrivateProfileStringA("A", "K", "2", path));
    // Fetched before the next call, which sets an error of its own.
    const int stringError = platform::GetLastError();
    EXPECT_FALSE(platform::WritePrivateProfileSectionA("A", "K=2\0", path));
    const int sectionError = platform::GetLastError();
    if (c.error) {
        EXPECT_EQ(stringError, c.error);
        EXPECT_EQ(sectionError, c.error);
    } else {
        EXPECT_NE(stringError, 0);
        EXPECT_NE(sectionError, 0);
    }
    EXPECT_EQ(folderEntries(dir.path()), before);
    EXPECT_EQ(readFile(keep), "[A]\nK=1\n");
}

// The last path lies in /proc, where the kernel accepts no new files even from root; the code it
// gives is left open, so the row has 0.
INSTANTIATE_TEST_SUITE_P(
    Paths, FailingWrite,
    ::testing::Values(FailCase{"FolderMissing",
                               [](const TempDir& d) { return d.file("no/such/Ticklane.ini"); },
                               ENOENT},
                      FailCase{"PathIsAFolder",
                               [](const TempDir& d) {
                                   std::filesystem::create_directory(d.file("Ticklane.ini"));
                                   return d.file("Ticklane.ini");
                               },
                               EISDIR},
                      FailCase{"FolderIsAFile",
                               [](const TempDir& d) { return d.file("keep.ini") + "/x.ini"; },
                               ENOTDIR},
                      FailCase{"FolderRefusesNewFiles",
                               [](const TempDir&) { return "/proc/ticklane-test.ini"s; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadArgCase {
    const char* name;
    std::string section, key, value;
};
void PrintTo(const BadArgCase& row, std::ostream* out) {
    *out << row.name;
}

class BadArgument : public PrivateProfile, public ::testing::WithParamInterface<BadArgCase> {};

// Arguments that would not read back as the same section, key and value must be refused before
// anything reaches the file.
TEST_P(BadArgument, isRefusedWithEinvalAndWritesNothing) {
    const BadArgCase& c = GetParam();
    const std::string path = dir.write("t.ini", "[A]\nK=1\n");
    EXPECT_FALSE(platform::WritePrivateProfileStringA(c.section, c.key, c.value, path));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
}

// Written out, the first value would give the lines "K=x" and "[B]", and so start a section. A key
// "[B]" would read as a header and " ;K" as a comment, because leading blanks do not hide the
// semicolon. "K=x" with value 1 would give "K=x=1", which reads as key K. A NUL would cut the line
// short when it is read.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadArgument,
    ::testing::Values(BadArgCase{"NewlineInValueWouldStartALine", "A", "K", "x\n[B]"},
                      BadArgCase{"CarriageReturnInSection", "A\r", "K", "1"},
                      BadArgCase{"KeyThatReadsAsSection", "A", "[B]", "1"},
                      BadArgCase{"KeyThatReadsAsComment", "A", " ;K", "1"},
                      BadArgCase{"NulInKey", "A", "K\0x"s, "1"},
                      BadArgCase{"NulInValue", "A", "K", "1\0x"s},
                      BadArgCase{"EmptySectionNameNeverReadsBack", "", "K", "1"},
                      BadArgCase{"EqualsInKeyCouldNeverBeFound", "A", "K=x", "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrivateProfile, blockLineThatWouldNotReadBackIsRefused) {
    const std::string path = dir.write("t.ini", "[A]\nK=1\n");
    // One bad line refuses the whole block: in the first one, "K=1" is fine but "[B]=2" would read
    // as a header. The others are a comment, a line of blanks alone, and a CR inside a line.
    for (const char* block : {"K=1\0[B]=2\0", "; note=1\0", "   \0", "K=x\ry\0"}) {
        EXPECT_FALSE(platform::WritePrivateProfileSectionA("A", block, path)) << block;
        EXPECT_EQ(platform::GetLastError(), EINVAL);
    }
    EXPECT_FALSE(platform::WritePrivateProfileSectionA("A\nB", "K=1\0", path));
    EXPECT_FALSE(platform::WritePrivateProfileSectionA("", "K=1\0", path));
    EXPECT_EQ(platform::GetLastError(), EINVAL);
    // One comparison at the end covers all the refused calls, since any of them would have left
    // its mark here.
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
}

// Repeats the idea of anyBytesParseAndRoundTrip through the file operations, where the buffers,
// the kept image and the replacing of the file take part too.
TEST_F(PrivateProfile, badFilesLoadAsSomethingAndSurviveWrites) {
    std::mt19937 random(11);
    std::string garbage(256 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    const std::string longLine = "[Big]\nCommandLine=" + std::string(1 << 20, 'x') + "\n";
    for (const std::string& bytes : {garbage, longLine, readFile(fixturePath("profile/nul.ini"))}) {
        const std::string path = dir.write("bad.ini", bytes);
        backdate(path); // a write of another program just now would wait
        // The lines are thrown away; the point is that each name found in such bytes can be asked
        // for.
        for (const std::string& name : sectionNames(path))
            sectionLines(name, path);
        // None of the inputs is expected to hold this section, so it is appended, and the old
        // bytes must be the beginning of the new file.
        ASSERT_TRUE(platform::WritePrivateProfileStringA("Zz", "HasRunToday", "True", path));
        const std::string after = readFile(path);
        EXPECT_TRUE(after.compare(0, bytes.size(), bytes) == 0) << "a line it did not own changed";
        EXPECT_EQ(sectionLines("zz", path), Lines{"HasRunToday=True"});
    }
    const std::string path = dir.write("big.ini", longLine);
    const Lines lines = sectionLines("Big", path);
    ASSERT_EQ(lines.size(), 1u);
    // The entry comes back whole, so no limit on the length of a line cuts it at 1 MiB.
    EXPECT_TRUE(lines[0] == "CommandLine=" + std::string(1 << 20, 'x'));
}

// ---- The kept image follows the file -------------------------------------------------

TEST_F(PrivateProfile, imageNoticesAFileChangedOnDiskWithTheSameSize) {
    // Changes the file behind the image's back in two ways and expects the next read to notice
    // each: first by modification time alone, then by inode alone.
    const std::string path = dir.write("t.ini", "[Aaa]\nK=1\n");
    EXPECT_EQ(sectionNames(path), Lines{"Aaa"});
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    // Same size, same inode, only the modification time (by a nanosecond) tells.
    dir.write("t.ini", "[Bbb]\nK=2\n");
    timespec times[2] = {before.st_atim, before.st_mtim};
    // Moves the time by one nanosecond. The remainder keeps the field within its allowed range:
    // 999999999 turns into 0, which still differs from the old value.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(sectionNames(path), Lines{"Bbb"});
    EXPECT_EQ(sectionLines("bbb", path), Lines{"K=2"});

    // Replaced by another file of the same size and time: the inode tells.
    struct stat second;
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    const std::string other = dir.write("other.ini", "[Ccc]\nK=3\n");
    timespec same[2] = {second.st_atim, second.st_mtim};
    // Gives the other file the very times of the current one, so that size and modification time
    // no longer tell the two apart.
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), same, 0), 0);
    // The rename puts a different inode under the same path.
    std::filesystem::rename(other, path);
    EXPECT_EQ(sectionNames(path), Lines{"Ccc"});

    // A write through these operations keeps the image in step (once the other program's
    // change has settled).
    backdate(path);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Ccc", "K", "4", path));
    EXPECT_EQ(sectionLines("Ccc", path), Lines{"K=4"});
}

// The size, the inode and the modification time are all the same as when the image was taken, so
// comparing them cannot reveal the change. An image taken so soon after the file's last change
// must not be relied on, and the file has to be read again.
TEST_F(PrivateProfile, imageTakenWithinTheFileClocksTickIsReadAgain) {
    // Another program rewrites the file with the same size right after it was read, and a
    // coarse file clock gives it the old modification time.
    const std::string path = dir.write("t.ini", "[Job]\nMonday=5:00 PM\n");
    EXPECT_EQ(sectionLines("Job", path), Lines{"Monday=5:00 PM"});
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    dir.write("t.ini", "[Job]\nMonday=6:00 PM\n");
    // Puts back the exact times from before the rewrite, as a file clock with coarse steps would
    // have given them.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(sectionLines("Job", path), Lines{"Monday=6:00 PM"});
}

TEST_F(PrivateProfile, readScopeChecksTheFileOnceThenOnlyAfterItCloses) {
    const std::string path = dir.write("t.ini", "[Aaa]\nK=1\n");
    {
        // Lasts until the closing brace; until then, reads of this path use the first image
        // without looking at the file again.
        platform::ProfileReadScope scope(path);
        EXPECT_EQ(sectionNames(path), Lines{"Aaa"});
        // A different size as well, so outside a scope the change would be noticed at once.
        dir.write("t.ini", "[Bbb]\nK=22\n");
        backdate(path); // settled: a write would wait for one made just now
        EXPECT_EQ(sectionNames(path), Lines{"Aaa"}) << "inside a scope the first image serves";
        // A write checks the file all the same, so it never overwrites a change unseen.
        ASSERT_TRUE(platform::WritePrivateProfileStringA("Aaa", "L", "2", path));
        // "[Aaa]" is no longer in the file, so the key lands in a new section at the end. Had the
        // write started from the scope's image, "[Bbb]" would have been lost.
        EXPECT_EQ(readFile(path), "[Bbb]\nK=22\n[Aaa]\nL=2\n");
        // The scope is still open, but its reads now serve the image that the write brought up to
        // date.
        EXPECT_EQ(sectionNames(path), (Lines{"Bbb", "Aaa"}));
    }
    dir.write("t.ini", "[Ccc]\nK=333\n");
    // The scope has closed, so the file is checked again and the new content is seen.
    EXPECT_EQ(sectionNames(path), Lines{"Ccc"});
}

TEST_F(PrivateProfile, settingsReadAndLogWriteKeepTheTaskFilesImage) {
    const std::string tasks = dir.write("Ticklane.ini", "[A]\nHasRunToday=False\n");
    const std::string settings =
        dir.write("AppSettings.ini", "[Application Settings]\nCreateLog=True\n");
    const std::string log = dir.file("log.txt");
    // Last changed well before now, so that the image taken of it is trusted.
    const timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tasks.c_str(), old, 0), 0);
    std::vector<std::string> reads;
    // Records the path of each file read. The callback refers to the local vector, so it has to be
    // unset before the test ends.
    platform::SetFileReadObserver([&reads](const std::string& path) { reads.push_back(path); });

    EXPECT_EQ(sectionLines("A", tasks), Lines{"HasRunToday=False"});
    // What a tick's log entry does between two flag writes.
    EXPECT_EQ(sectionLines("Application Settings", settings), Lines{"CreateLog=True"});
    // The log does not exist yet, so this write creates it and adds no entry to the recorded
    // reads.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("12/21/26 5:00:00 PM", "A", "ran", log));
    ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "HasRunToday", "True", tasks,
                                                     platform::MissingFile::Fail));
    platform::SetFileReadObserver(nullptr);

    // Two reads for four operations: the task file was read once, and its image was still there
    // for the flag write after another profile had been read and a third written.
    EXPECT_EQ(reads, (Lines{tasks, settings})) << "the flag write read the task file again";
    EXPECT_EQ(readFile(tasks), "[A]\nHasRunToday=True\n");
}

TEST_F(PrivateProfile, bigFilesImageIsLetGoOnceTheCallsThatNeedItAreOver) {
    std::string jobs;
    // Adds jobs until the text is longer than 64 KiB, so the file counts as a big one.
    for (int i = 0; jobs.size() <= 64 * 1024; ++i)
        jobs += "[Job " + std::to_string(i) + "]\nCommandLine=/usr/bin/true\nHasRunToday=False\n\n";
    const std::string tasks = dir.write("Ticklane.ini", jobs);
    backdate(tasks);
    std::vector<std::string> reads;
    platform::SetFileReadObserver([&reads](const std::string& path) { reads.push_back(path); });
    // Reads of one section come in runs: they keep the image, and so does a read scope.
    EXPECT_EQ(sectionLines("Job 1", tasks).size(), 2u);
    EXPECT_EQ(sectionLines("Job 2", tasks).size(), 2u);
    {
        platform::ProfileReadScope scope(tasks);
        EXPECT_EQ(sectionLines("Job 3", tasks).size(), 2u);
    }
    // Three section reads, one of them inside the scope, share a single read of the file.
    EXPECT_EQ(reads.size(), 1u) << "a run of section reads read the file more than once";
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Job 1", "HasRunToday", "True", tasks,
                                                     platform::MissingFile::Fail));
    // Closing the scope let the image go, so this write had to read the file again.
    EXPECT_EQ(reads.size(), 2u) << "the image outlived the scope";

    // Another program's change before the next write is read, so the write keeps it.
    std::string changed = readFile(tasks);
    // Replaces seven characters by seven. The closing bracket in the search text keeps "[Job 20]"
    // and its like from matching.
    changed.replace(changed.find("[Job 2]"), 7, "[Job X]");
    dir.write("Ticklane.ini", changed);
    backdate(tasks);
    ASSERT_TRUE(platform::WritePrivateProfileStringA("Job 3", "HasRunToday", "True", tasks,
                                                     platform::MissingFile::Fail));
    // Third read: this write has to start from the changed file, or "[Job X]" would turn back into
    // "[Job 2]".
    EXPECT_EQ(reads.size(), 3u);

    // A whole-file read, as a load makes, leaves its reader all it needs.
    backdate(tasks);
    // This is the fourth read. It does not leave an image behind, so the section read after it
    // makes the fifth.
    platform::readProfile(tasks, [](const platform::ProfileText* text) { ASSERT_TRUE(text); });
    EXPECT_EQ(sectionLines("Job 1", tasks).size(), 2u);
    platform::SetFileReadObserver(nullptr);
    EXPECT_EQ(reads.size(), 5u) << "the image outlived the whole-file read";
    // Both flag writes and the other program's rename must be in the file together, which shows
    // that no write began from an outdated image.
    const std::string now = readFile(tasks);
    EXPECT_NE(now.find("[Job X]"), std::string::npos);
    EXPECT_NE(now.find("[Job 1]\nCommandLine=/usr/bin/true\nHasRunToday=True\n"), std::string::npos);
    EXPECT_NE(now.find("[Job 3]\nCommandLine=/usr/bin/true\nHasRunToday=True\n"), std::string::npos);
}

// ---- Batches -------------------------------------------------------------------------

TEST_F(PrivateProfile, batchWritesTheFileOnceOnCommit) {
    const std::string path = copyOf(dir, "crlf.ini");
    const std::string original = readFile(path);
    // An open stream stays with the old inode after a rename puts a new file at the path, so it
    // can tell replacing from overwriting.
    std::ifstream held(path, std::ios::binary); // still reads the old file once it is replaced
    {
        platform::ProfileWriteBatch batch(path);
        ASSERT_TRUE(platform::WritePrivateProfileSectionA(
            "Backup", "CommandLine=cp\0HasRunToday=True\0", path));
        // The changes of a batch build on each other: this one removes a section from the text
        // that already holds the new "[Backup]".
        ASSERT_TRUE(platform::WritePrivateProfileSectionA("Mail", nullptr, path));
        ASSERT_TRUE(platform::WritePrivateProfileStringA("Log", "K", "1", path));
        EXPECT_EQ(readFile(path), original) << "the disk changed before the commit";
        // "Mail" is gone and "Log" is there although the disk still has the old file, so reads
        // during a batch go to the pending text.
        EXPECT_EQ(sectionNames(path), (Lines{"Backup", "Log"})) << "reads see the held image";
        ASSERT_TRUE(batch.commit());
        // Once committed, writes reach the disk again.
        ASSERT_TRUE(platform::WritePrivateProfileStringA("Log", "L", "2", path));
    }
    // The key written after the commit joins the section that the batch created.
    EXPECT_EQ(readFile(path),
              "[Backup]\r\nCommandLine=cp\r\nHasRunToday=True\r\n\r\n[Log]\r\nK=1\r\nL=2\r\n");
    std::ostringstream old;
    old << held.rdbuf();
    // Nothing was read from the stream until now, so an overwrite in place would have shown the
    // new text here.
    EXPECT_EQ(old.str(), original) << "written in place, not replaced";
}

TEST_F(PrivateProfile, batchNotCommittedOrFailingLeavesTheFile) {
    const std::string path = dir.write("t.ini", "[A]\nK=1\n");
    {
        platform::ProfileWriteBatch batch(path);
        ASSERT_TRUE(platform::WritePrivateProfileStringA("A", "K", "2", path));
    }
    // The batch ended without commit(), which drops its changes and leaves the disk alone.
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
    // The pending text must be gone from memory too, or this read would still give "K=2".
    EXPECT_EQ(sectionLines("A", path), Lines{"K=1"});

    // A batch whose folder is missing fails at the first write, as a plain write does.
    const std::string lost = dir.file("gone/t.ini");
    {
        // Gets its own block so that it has ended before the next batch is opened.
        platform::ProfileWriteBatch batch(lost);
        EXPECT_FALSE(platform::WritePrivateProfileSectionA("A", "K=1\0", lost));
        EXPECT_EQ(platform::GetLastError(), ENOENT);
    }
    // A folder removed before the commit: the commit fails with the system's code.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string sub = dir.file("sub/t.ini");
    platform::ProfileWriteBatch batch(sub);
    // Succeeds because the folder is still there at this point; the change is merely held in
    // memory.
    ASSERT_TRUE(platform::WritePrivateProfileSectionA("A", "K=1\0", sub));
    // remove() deletes a folder only if it is empty, and this overload throws otherwise, so the
    // step also relies on the batch having put no file there yet.
    std::filesystem::remove(dir.file("sub"));
    EXPECT_FALSE(batch.commit());
    EXPECT_EQ(platform::GetLastError(), ENOENT);
}

} // namespace
