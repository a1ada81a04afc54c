// SPDX-License-Identifier: MIT
#include "profile/ErrorValue.h"
#include "profile/IniFile.h"
#include "tests/profile/SectionEntries.h"
#include "tests/support/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for tests on a single section: each test gets its own folder and its own IniFile, so
// saves and in-memory edits never leak into another test. The section that load returns is a
// reference obtained from the file member, which lives until the test body has ended.
class iniSectionTest : public ::testing::Test {
protected:
    // Loads text as the file a.ini and returns the section named "Job".
    iniSection& load(const std::string& text) {
        // The path is kept in a member so that a test can read the file back and compare it with
        // what is in memory.
        path = dir.write("a.ini", text);
        file.setName(path);
        return file.Item("Job");
    }

    // Members are destroyed in reverse order, so the IniFile goes before the folder that its file
    // lies in.
    TempDir dir;
    std::string path;
    IniFile file;
};

// One hand-written line and what must become of it. The name also becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct LineCase {
    const char* name;
    std::string line; // as written by hand
    std::string key;  // as loaded
    std::string value;
    std::string saved; // as written back by a section save
};

// GoogleTest finds this overload through the namespace of LineCase and prints the case name in
// failure messages instead of the raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(EntryLine, LoadsTrimmedAndSavesWithoutSpacing) {
    const LineCase& c = GetParam();
    TempDir dir;
    // The line sits between its header and a second section, so comparing the whole file after the
    // save also shows that the neighbour is left alone.
    const std::string path = dir.write("a.ini", "[Job]\n" + c.line + "\n[Next]\nn=1\n");
    IniFile file;
    file.setName(path);
    iniSection& job = file.Item("Job");
    EXPECT_EQ(entriesOf(job), (Entries{{c.key, c.value}}));

    job.Save();
    EXPECT_EQ(readFile(path), "[Job]\n" + c.saved + "\n[Next]\nn=1\n");
}

// The first equals sign splits a line and only spaces are trimmed, at the outer ends of key and
// value: "Cmd = x = y " gives "Cmd" and "x = y", while tabs stay. A line with no equals sign
// serves as both key and value, so the save writes it out as "JustText=JustText".
INSTANTIATE_TEST_SUITE_P(
    HandWritten, EntryLine,
    ::testing::Values(
        LineCase{"SpacesAroundEquals", "Monday = 5:00:00 PM", "Monday", "5:00:00 PM",
                 "Monday=5:00:00 PM"},
        LineCase{"EqualsInsideValue", "CommandLine=tool --mode=fast a=b", "CommandLine",
                 "tool --mode=fast a=b", "CommandLine=tool --mode=fast a=b"},
        LineCase{"SpacesAroundSecondEquals", "Cmd = x = y ", "Cmd", "x = y", "Cmd=x = y"},
        LineCase{"NoEquals", "JustText  ", "JustText", "JustText", "JustText=JustText"},
        LineCase{"EmptyValue", "Sunday=", "Sunday", "", "Sunday="},
        LineCase{"TabsAreNotTrimmed", "Key\t = \tvalue", "Key\t", "\tvalue", "Key\t=\tvalue"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Keys match regardless of case. MONDAY=3 replaces Monday=1, takes the last place and brings its
// own spelling, and the save then drops the older line from the file.
TEST_F(iniSectionTest, DuplicateKeyKeepsLaterLineInLastPlace) {
    iniSection& job = load("[Job]\nMonday=1\nTuesday=2\nMONDAY=3\n");
    EXPECT_EQ(entriesOf(job), (Entries{{"Tuesday", "2"}, {"MONDAY", "3"}}));

    job.Save();
    EXPECT_EQ(readFile(path), "[Job]\nTuesday=2\nMONDAY=3\n");
}

TEST_F(iniSectionTest, ItemFindsKeyInOtherCaseAndByPosition) {
    iniSection& job = load("[Job]\nCommandLine=run\nHasRunToday=False\n");
    EXPECT_EQ(job.Count(), 2);
    EXPECT_EQ(job.Item("hasruntoday").Name, "HasRunToday");
    // Comparing addresses proves that both lookups reach the same stored item, not equal copies.
    // Positions start at 1.
    EXPECT_EQ(&job.Item("HASRUNTODAY"), &job.Item(2));
    EXPECT_EQ(job.Item(1).Parent, &job);
}

TEST_F(iniSectionTest, ItemAndRemoveFailOutsidePositionsAndForUnknownKeys) {
    iniSection& job = load("[Job]\na=1\nb=2\n");
    // With two entries only 1 and 2 are valid, so these values try zero, one past the end and a
    // negative number.
    for (std::int32_t position : {0, 3, -5}) {
        EXPECT_EQ(errorOf([&] { job.Item(position); }).number(), err::OutOfRange) << position;
        EXPECT_EQ(errorOf([&] { job.Remove(position); }).number(), err::OutOfRange) << position;
    }
    const ErrorValue e = errorOf([&] { job.Item("c"); });
    EXPECT_EQ(e.number(), err::NoSuchName);
    EXPECT_EQ(e.source(), "iniSection.Item");
    // The error names the method that was called, even though the failure is the same unknown key
    // as in Item.
    EXPECT_EQ(errorOf([&] { job.Remove("c"); }).source(), "iniSection.Remove");
    EXPECT_EQ(job.Count(), 2);
}

TEST_F(iniSectionTest, RemoveTakesEntryOutOfMemoryOnly) {
    iniSection& job = load("[Job]\na=1\nb=2\nc=3\n");
    job.Remove("B");
    // Positions close up after a removal: with b gone, a is at 1 and c at 2, so this takes a and
    // leaves c.
    job.Remove(1);
    EXPECT_EQ(entriesOf(job), (Entries{{"c", "3"}}));
    EXPECT_EQ(errorOf([&] { job.Item("b"); }).number(), err::NoSuchName);
    EXPECT_EQ(readFile(path), "[Job]\na=1\nb=2\nc=3\n");
    // A removed key can be added again, last.
    job.Add("a", "4");
    EXPECT_EQ(entriesOf(job), (Entries{{"c", "3"}, {"a", "4"}}));
}

TEST_F(iniSectionTest, AddOfHeldKeyReplacesItLastAndKeepsReferencesValid) {
    iniSection& job = load("[Job]\na=1\nb=2\n");
    IniItem& first = job.Item("a");
    IniItem& again = job.Add("A", "9");
    EXPECT_EQ(entriesOf(job), (Entries{{"b", "2"}, {"A", "9"}}));
    EXPECT_EQ(&again, &job.Item(2));
    // The reference taken before the Add still reads a live item and sees the new value, so
    // callers may hold on to items across a replacement.
    EXPECT_EQ(first.Value, "9");
}

TEST_F(iniSectionTest, ManyAddsAndRemovesLeaveEveryHeldReferenceValid) {
    iniSection& job = load("[Job]\na=1\nb=2\n");
    IniItem& loaded = job.Item("b");
    std::vector<IniItem*> added;
    for (int i = 0; i < 100; ++i) // past the size at which keys get an index
        added.push_back(&job.Add("k" + std::to_string(i), std::to_string(i)));
    job.Remove("k50");
    job.Remove("A");
    // Two loaded plus 100 added minus two removed makes 100, so the key added again below lands at
    // position 101.
    EXPECT_EQ(job.Count(), 100);
    EXPECT_EQ(&job.Item("B"), &loaded);
    EXPECT_EQ(loaded.Value, "2");
    EXPECT_EQ(&job.Item("K99"), added[99]);
    EXPECT_EQ(added[7]->Value, "7");
    EXPECT_EQ(errorOf([&] { job.Item("k50"); }).number(), err::NoSuchName);
    job.Add("k50", "back");
    EXPECT_EQ(job.Item(101).Value, "back");
}

// An emptied section still keeps its header when saved; only Delete followed by Save takes the
// header out.
TEST_F(iniSectionTest, HeaderWithoutLinesHasNoEntriesAndSavesHeaderOnly) {
    iniSection& job = load("[Job]\n[Next]\nn=1\n");
    EXPECT_EQ(job.Count(), 0);
    job.Add("x", "1");
    job.Remove("x");
    job.Save();
    EXPECT_EQ(readFile(path), "[Job]\n[Next]\nn=1\n");
}

TEST_F(iniSectionTest, InitializeAddsWithoutEmptyingFirst) {
    iniSection& job = load("[Job]\na=1\nb=2\n");
    job.Add("extra", "x");
    job.Item("a").Value = "changed";
    // Reads the section from disk again and adds each line as if by Add. Starting from a, b,
    // extra, re-adding a and then b moves them behind extra, and the unsaved "changed" gives way
    // to the 1 in the file.
    job.Initialize();
    EXPECT_EQ(entriesOf(job), (Entries{{"extra", "x"}, {"a", "1"}, {"b", "2"}}));
}

TEST_F(iniSectionTest, DeletedSectionRefusesEntryOperationsAndSaveRemovesIt) {
    iniSection& job = load("[First]\nf=1\n[Job]\na=1\n[Last]\nl=1\n");
    job.Delete();
    EXPECT_TRUE(job.isDeleted());

    // Each call is wrapped without being run, so the loop below can expect the same error from all
    // of them and name the one that differs.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Count", [&] { job.Count(); }},
        {"ItemByPosition", [&] { job.Item(1); }},
        {"ItemByKey", [&] { job.Item("a"); }},
        {"RemoveByPosition", [&] { job.Remove(1); }},
        {"RemoveByKey", [&] { job.Remove("a"); }},
        {"Add", [&] { job.Add("b", "2"); }},
        {"Enumerate",
         [&] {
             // The loop has nothing to do, since the error must come from starting the
             // enumeration.
             for (IniItem& item : job)
                 (void)item;
         }},
    };
    for (const auto& [name, operation] : operations)
        EXPECT_EQ(errorOf(operation).number(), err::Deleted) << name;
    // Nothing is written until the save.
    EXPECT_EQ(readFile(path), "[First]\nf=1\n[Job]\na=1\n[Last]\nl=1\n");

    job.Save();
    EXPECT_EQ(readFile(path), "[First]\nf=1\n[Last]\nl=1\n");
    // Saving or deleting once more is harmless: the neighbouring sections stay as they are and no
    // error is raised.
    job.Save();
    EXPECT_EQ(readFile(path), "[First]\nf=1\n[Last]\nl=1\n");
    job.Delete();
    EXPECT_TRUE(job.isDeleted());
}

TEST_F(iniSectionTest, SaveIntoMissingFolderFailsWithSystemCodeAndKeepsMemory) {
    // Naming a file in a missing folder is accepted. The failure only shows on saving, where the
    // error number is the system's own ENOENT, and the entries remain in memory for another try.
    file.setName(dir.file("no/such/folder/a.ini"));
    iniSection& job = file.Add("Nightly Backup", "CommandLine", "backup");

    const ErrorValue e = errorOf([&] { job.Save(); });
    EXPECT_EQ(e.number(), ENOENT);
    EXPECT_EQ(e.source(), "iniSection.Save");
    EXPECT_EQ(e.description(), "Unable to save INI file section 'Nightly Backup'");
    EXPECT_EQ(entriesOf(job), (Entries{{"CommandLine", "backup"}}));
}

// Unlike a section save, an item save leaves the other lines as they stand: the comment and the
// spacing around the equals sign survive, and the changed CommandLine value does not reach the
// file. The new key goes in at the end of its section.
TEST_F(iniSectionTest, ItemSaveWritesOnlyItsOwnKey) {
    iniSection& job = load("[Job]\n; keep me\nCommandLine = run\n[Next]\nn=1\n");
    job.Item("CommandLine").Value = "changed in memory only";
    IniItem& added = job.Add("HasRunToday", "True");

    EXPECT_TRUE(added.Save());
    EXPECT_EQ(readFile(path),
              "[Job]\n; keep me\nCommandLine = run\nHasRunToday=True\n[Next]\nn=1\n");
}

// An item save reports failure through its result, where a section save raises an error.
TEST_F(iniSectionTest, ItemSaveIntoMissingFolderReportsFalse) {
    file.setName(dir.file("no/such/folder/a.ini"));
    EXPECT_FALSE(file.Add("Job", "k", "v").Item("k").Save());
}

// Builds a section whose lines, each with its NUL, total exactly `length` bytes.
std::vector<std::string> linesOfBlockLength(std::size_t length) {
    // Needs a length of at least 3, because the last line takes "z=" and its NUL out of what is
    // left and the unsigned subtraction would wrap below that.
    std::vector<std::string> lines;
    std::size_t left = length;
    // Each line is nine characters plus a NUL, ten bytes in all. Stopping at 13 or less leaves the
    // last line at least one v: for 1021, 101 lines use 1010 bytes and the last one fills the
    // remaining 11 with eight v's. The sum holds while i has at most four digits, which 100000
    // just keeps to, ending at 9998.
    for (int i = 0; left > 13; ++i, left -= 10) {
        char line[16];
        std::snprintf(line, sizeof line, "k%04d=val", i);
        lines.push_back(line);
    }
    lines.push_back("z=" + std::string(left - 3, 'v'));
    return lines;
}

class BlockLength : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockLength, LoadsEveryLineInOrder) {
    const std::vector<std::string> lines = linesOfBlockLength(GetParam());
    std::string text = "[Job]\n";
    for (const std::string& line : lines)
        text += line + "\n";
    TempDir dir;
    IniFile file;
    file.setName(dir.write("a.ini", text + "[Next]\n"));
    iniSection& job = file.Item("Job");
    // A count that is off ends the test here, before the last entry is looked up by that count.
    ASSERT_EQ(job.Count(), static_cast<std::int32_t>(lines.size()));
    // The last line is the one a short buffer would cut, so its full value is compared, without
    // the leading "z=".
    EXPECT_EQ(job.Item(job.Count()).Value, lines.back().substr(2));
}

// 1022 and 2042 fill a 1024- or 2044-byte buffer to the "too small" answer.
INSTANTIATE_TEST_SUITE_P(AroundBufferSizes, BlockLength,
                         ::testing::Values(1021, 1022, 1023, 2042, 2043, 100000),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "Length" + std::to_string(info.param);
                         });

class LineCount : public ::testing::TestWithParam<int> {};

// The limit applies while loading: 32767 lines are accepted, and one more makes setName itself
// raise the overflow error.
TEST_P(LineCount, MoreThan32767LinesOverflow) {
    const int lines = GetParam();
    std::string text = "[Job]\n";
    for (int i = 0; i < lines; ++i)
        text += "k" + std::to_string(i) + "=v\n";
    TempDir dir;
    IniFile file;
    if (lines <= 32767) {
        file.setName(dir.write("a.ini", text));
        EXPECT_EQ(file.Item("Job").Count(), lines);
    } else {
        const ErrorValue e = errorOf([&] { file.setName(dir.write("a.ini", text)); });
        EXPECT_EQ(e.number(), err::Overflow);
        // A load that fails leaves no sections behind, not even the part read before the limit.
        EXPECT_EQ(file.Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheLimit, LineCount, ::testing::Values(32767, 32768),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Lines" + std::to_string(info.param);
                         });

} // namespace
