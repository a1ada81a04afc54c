// SPDX-License-Identifier: MIT
#include "profile/IniFile.h"
#include "profile/ErrorValue.h"
#include "tests/support/Errors.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Drives IniFile and its sections and items against real files in a temporary folder. Text is
// written to disk, setName loads it, the objects are changed in memory, and Save or DelSection
// carries the change back. What reached the disk is read with readFile or through a second IniFile
// on the same path, since the first object only shows its own memory. Failures are caught by
// errorOf as an ErrorValue and told apart by number: err:: values for the object's own rules,
// errno values when the file cannot be read or saved. sectionNames lists the held names in
// iteration order, so one comparison checks both order and count.
std::vector<std::string> sectionNames(const IniFile& file) {
    std::vector<std::string> names;
    for (const iniSection& section : file)
        names.push_back(section.Name);
    return names;
}

class IniFileTest : public ::testing::Test {
protected:
    // The framework builds a new fixture object for each test, so no test sees files left by
    // another.
    TempDir dir;
};

// A path with no file is not an error at load: the name is kept and nothing is held. The file
// first appears when Save writes the added section, which the second object then reads back.
TEST_F(IniFileTest, MissingFileLoadsNothingAndSaveCreatesIt) {
    const std::string path = dir.file("new.ini");
    IniFile file;
    file.setName(path);
    EXPECT_EQ(file.Name(), path);
    EXPECT_EQ(file.Count(), 0);

    file.Add("Job", "CommandLine", "run");
    file.Save();

    IniFile again;
    again.setName(path);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Item(1).Name, "Job");
    EXPECT_EQ(again.Item("Job").Item("CommandLine").Value, "run");
}

// With setMustExist(true), a file that disappears after the load is an error for every kind of
// save, not a reason to create it. The file is renamed rather than removed so that its old text
// can also be checked at the new place.
TEST_F(IniFileTest, FileThatMustExistIsNeverMadeAgainOnceGone) {
    const std::string path = dir.write("Ticklane.ini", "[Job]\nHasRunToday=False\n[Other]\n");
    IniFile file;
    file.setMustExist(true);
    file.setName(path);
    ASSERT_EQ(rename(path.c_str(), dir.file("moved.ini").c_str()), 0);

    IniItem& flag = file.Item("Job").Item("HasRunToday");
    flag.Value = "True";
    // Saving a single item reports failure by returning false, while the section, the whole file
    // and DelSection raise an error. A caller that ignores this result would miss the failure.
    EXPECT_FALSE(flag.Save());
    EXPECT_EQ(errorOf([&] { file.Item("Job").Save(); }).number(), ENOENT);
    EXPECT_EQ(errorOf([&] { file.Save(); }).number(), ENOENT);
    EXPECT_EQ(errorOf([&] { file.DelSection("Other"); }).number(), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(flag.Value, "True") << "memory keeps what could not be written";
    EXPECT_EQ(readFile(dir.file("moved.ini")), "[Job]\nHasRunToday=False\n[Other]\n");
}

TEST_F(IniFileTest, NewObjectHasEmptyNameAndNoSections) {
    IniFile file;
    EXPECT_EQ(file.Name(), "");
    EXPECT_EQ(file.Count(), 0);
    file.setName("");
    EXPECT_EQ(file.Count(), 0);
}

// The first section of a name wins and a later one is dropped whole, not merged: [JOB] brings
// neither its a=2 nor its b=3, so job still has one item with the value 1.
TEST_F(IniFileTest, SecondSectionOfSameNameInOtherCaseIsDropped) {
    IniFile file;
    file.setName(dir.write("dup.ini", "[Job]\na=1\n[Other]\nx=1\n[JOB]\na=2\nb=3\n"));

    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"Job", "Other"}));
    iniSection& job = file.Item("job");
    EXPECT_EQ(job.Count(), 1);
    EXPECT_EQ(job.Item("a").Value, "1");
}

TEST_F(IniFileTest, LookupInOtherCaseReturnsStoredName) {
    IniFile file;
    file.setName(dir.write("a.ini", "[Backup Job]\nk=v\n"));
    EXPECT_EQ(file.Item("bACKUP jOB").Name, "Backup Job");
    // Comparing addresses shows that name and position reach the same object, not two equal
    // copies, so a change made through one is seen through the other.
    EXPECT_EQ(&file.Item("BACKUP JOB"), &file.Item(1));
    EXPECT_EQ(file.Item(1).Parent, &file);
}

TEST_F(IniFileTest, AddFindsHeldSectionAndNeverReadsTheFile) {
    const std::string path = dir.write("a.ini", "[Job]\na=1\n");
    IniFile file;
    file.setName(path);
    // Lines and sections another program adds after the load are not read by Add.
    dir.write("a.ini", "[Job]\na=1\nlate=1\n[Fresh]\nx=1\n");

    iniSection& job = file.Add("JOB", "b", "2");
    EXPECT_EQ(&job, &file.Item("Job"));
    EXPECT_EQ(job.Name, "Job");
    EXPECT_EQ(job.Count(), 2);
    EXPECT_EQ(job.Item(2).Name, "b");

    // [Fresh] with x=1 is on disk by now but was not there at the load. Add therefore makes a new,
    // empty section instead of picking up the file's item.
    iniSection& fresh = file.Add("Fresh");
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"Job", "Fresh"}));
}

// Keys match without regard to case. After a and b are added, adding A removes the old a and
// appends the new entry, so the order a, b becomes b, A, and the key takes the case of the latest
// call.
TEST_F(IniFileTest, AddReplacesEntryOfSameKeyAndMovesItLast) {
    IniFile file;
    iniSection& job = file.Add("Job", "a", "1");
    file.Add("Job", "b", "2");
    file.Add("job", "A", "3");
    ASSERT_EQ(job.Count(), 2);
    EXPECT_EQ(job.Item(1).Name, "b");
    EXPECT_EQ(job.Item(2).Name, "A");
    EXPECT_EQ(job.Item(2).Value, "3");
}

TEST_F(IniFileTest, AddWithoutItemSavesBareHeader) {
    const std::string path = dir.file("bare.ini");
    IniFile file;
    file.setName(path);
    iniSection& empty = file.Add("Empty");
    EXPECT_EQ(empty.Count(), 0);
    file.Save();

    const std::string text = readFile(path);
    EXPECT_NE(text.find("[Empty]"), std::string::npos) << text;
    // No equals sign anywhere in the text means that no key line was written, not even one with an
    // empty key.
    EXPECT_EQ(text.find('='), std::string::npos) << text;
    IniFile again;
    again.setName(path);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Item("Empty").Count(), 0);
}

TEST_F(IniFileTest, ItemOutsidePositionsOrUnknownNameFails) {
    IniFile file;
    file.setName(dir.write("a.ini", "[One]\n[Two]\n"));
    ASSERT_EQ(file.Count(), 2);
    // Positions start at 1. With two sections held, 1 and 2 are valid, so these values test below
    // the range, just under its start and just past its end.
    for (std::int32_t position : {-1, 0, 3}) {
        const ErrorValue e = errorOf([&] { file.Item(position); });
        EXPECT_EQ(e.number(), err::OutOfRange) << position;
        EXPECT_EQ(e.source(), "IniFile.Item");
    }
    const ErrorValue e = errorOf([&] { file.Item("Three"); });
    EXPECT_EQ(e.number(), err::NoSuchName);
    EXPECT_EQ(e.source(), "IniFile.Item");
    EXPECT_EQ(errorOf([&] { file.Delete("Three"); }).number(), err::NoSuchName);
    EXPECT_EQ(errorOf([&] { file.Delete(5); }).number(), err::OutOfRange);
}

TEST_F(IniFileTest, DelSectionOfUnknownNameChangesNothing) {
    const std::string original = "; tasks\n[One]\na=1\n[Two]\nb=2\n";
    const std::string path = dir.write("a.ini", original);
    IniFile file;
    file.setName(path);
    // This unsaved change is a marker: if DelSection saved anything before finding that the name
    // is unknown, the new text would show up in the comparison with the original.
    file.Item("One").Item("a").Value = "changed in memory";

    const ErrorValue e = errorOf([&] { file.DelSection("Three"); });
    EXPECT_EQ(e.number(), err::NoSuchName);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(file.Count(), 2);
    EXPECT_FALSE(file.Item("One").isDeleted());
}

// DelSection needs no Save after it. It removes the section from the file at once and then from
// memory, unlike Delete, which only marks it.
TEST_F(IniFileTest, DelSectionRemovesItFromFileAndMemory) {
    const std::string path = dir.write("a.ini", "[One]\na=1\n[Two]\nb=2\n[Three]\nc=3\n");
    IniFile file;
    file.setName(path);
    file.DelSection("two");

    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(errorOf([&] { file.Item("Two"); }).number(), err::NoSuchName);
    IniFile again;
    again.setName(path);
    EXPECT_EQ(sectionNames(again), (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(again.Item("Three").Item("c").Value, "3");
}

// Delete marks the section and leaves the file alone until Save. The marked section keeps its
// position and still counts, so positions of later sections do not shift, but using its contents
// raises err::Deleted.
TEST_F(IniFileTest, DeleteKeepsSectionHeldUntilSaveRemovesIt) {
    const std::string path = dir.write("a.ini", "[One]\na=1\n[Two]\nb=2\n");
    IniFile file;
    file.setName(path);
    file.Delete("One");

    EXPECT_EQ(file.Count(), 2);
    iniSection& one = file.Item("One");
    EXPECT_TRUE(one.isDeleted());
    EXPECT_EQ(errorOf([&] { one.Count(); }).number(), err::Deleted);
    // Add finds the marked section by name and refuses it. A deleted name cannot be brought back
    // by adding it again to the same object.
    EXPECT_EQ(errorOf([&] { file.Add("one", "a", "2"); }).number(), err::Deleted);
    EXPECT_EQ(readFile(path), "[One]\na=1\n[Two]\nb=2\n");

    file.Save();
    IniFile again;
    again.setName(path);
    EXPECT_EQ(sectionNames(again), (std::vector<std::string>{"Two"}));
    // The deleted section is still held and stays deleted.
    EXPECT_EQ(file.Count(), 2);
    EXPECT_TRUE(file.Item(1).isDeleted());
}

// A second setName adds to what is held instead of replacing it. [two] matches the held Two and is
// skipped whole, so v stays a and w is not taken; only Three is appended. The name itself does
// change to the second path.
TEST_F(IniFileTest, SecondNameAppendsOnlySectionsNotHeld) {
    IniFile file;
    file.setName(dir.write("a.ini", "[One]\nv=a\n[Two]\nv=a\n"));
    const std::string second = dir.write("b.ini", "[two]\nv=b\nw=b\n[Three]\nv=b\n");
    file.setName(second);

    EXPECT_EQ(file.Name(), second);
    EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(file.Item("Two").Count(), 1);
    EXPECT_EQ(file.Item("Two").Item("v").Value, "a");
    EXPECT_EQ(file.Item("Three").Item("v").Value, "b");
}

// The comment line is not a section or item, yet it survives because saving edits the existing
// text. The new key c goes at the end of its own section, and the new section goes at the end of
// the file.
TEST_F(IniFileTest, SaveWritesEverySectionAndKeepsOtherLines) {
    const std::string path = dir.write("a.ini", "; my jobs\n[One]\na=1\n[Two]\nb=2\n");
    IniFile file;
    file.setName(path);
    file.Item("One").Item("a").Value = "10";
    file.Add("Two", "c", "3");
    file.Add("Three", "d", "4");
    file.Save();

    EXPECT_EQ(readFile(path), "; my jobs\n[One]\na=10\n[Two]\nb=2\nc=3\n[Three]\nd=4\n");
}

TEST_F(IniFileTest, EqualValuesOfALoadStayApartWhenOneChanges) {
    // One time every weekday and for every job: the load keeps such a value once.
    const std::string times = "Monday=9:30:00 PM\nTuesday=9:30:00 PM\nWednesday=9:30:00 PM\n";
    const std::string path = dir.write("a.ini", "[One]\n" + times + "[Two]\n" + times);
    IniFile file;
    file.setName(path);
    // Three kinds of change are tried: assigning new text, assigning empty text and appending to
    // the string in place. The append matters most, because it would alter every holder of a
    // shared value if the value were not separated first.
    file.Item("One").Item("Tuesday").Value = "7:00:00 AM";
    file.Item("Two").Item("Monday").Value = "";
    file.Item("Two").Item("Wednesday").Value += " ";

    EXPECT_EQ(file.Item("One").Item("Monday").Value, "9:30:00 PM");
    EXPECT_EQ(file.Item("One").Item("Wednesday").Value, "9:30:00 PM");
    EXPECT_EQ(file.Item("Two").Item("Tuesday").Value, "9:30:00 PM");
    EXPECT_EQ(file.Item("Two").Item("Wednesday").Value, "9:30:00 PM ");
    file.Save();
    // An emptied value keeps its line as Monday= and does not remove the key, and the space
    // appended to Wednesday reaches the file untrimmed.
    EXPECT_EQ(readFile(path), "[One]\nMonday=9:30:00 PM\nTuesday=7:00:00 AM\n"
                              "Wednesday=9:30:00 PM\n[Two]\nMonday=\nTuesday=9:30:00 PM\n"
                              "Wednesday=9:30:00 PM \n");
}

// The missing folder is not created. The error carries the system's number and names First, the
// section at which saving stopped, and both sections stay in memory so that a later save can still
// write them.
TEST_F(IniFileTest, SaveIntoMissingFolderFailsNamingFirstSectionAndKeepsMemory) {
    IniFile file;
    file.setName(dir.file("missing/a.ini"));
    file.Add("First", "a", "1");
    file.Add("Second", "b", "2");

    const ErrorValue e = errorOf([&] { file.Save(); });
    EXPECT_EQ(e.number(), ENOENT);
    EXPECT_EQ(e.description(), "Unable to save INI file section 'First'");
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.Item("Second").Item("b").Value, "2");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// DelSection marks the section before it saves and drops it from memory only after the save
// succeeds. When the save fails, the section is therefore left held and marked, and the count
// stays at 2.
TEST_F(IniFileTest, FailedDelSectionSaveLeavesSectionHeldDeleted) {
    IniFile file;
    file.setName(dir.file("missing/a.ini"));
    file.Add("One", "a", "1");
    file.Add("Two", "b", "2");

    const ErrorValue e = errorOf([&] { file.DelSection("One"); });
    EXPECT_EQ(e.number(), ENOENT);
    EXPECT_EQ(e.description(), "Unable to save INI file section 'One'");
    EXPECT_EQ(file.Count(), 2);
    EXPECT_TRUE(file.Item("One").isDeleted());
}

// Builds "[name]\n" lines whose names, each with its NUL, total exactly `length` bytes.
std::vector<std::string> namesOfListLength(std::size_t length) {
    std::vector<std::string> names;
    std::size_t left = length;
    // Each generated name has 9 characters and a NUL, so it uses 10 bytes. The loop stops with 2
    // to 11 bytes left, which leaves room for a last name of at least one character. For 1022, 102
    // names use 1020 bytes and the last name is a single z; for 1021, 101 names use 1010 and the
    // last has ten. The length must be at least 2.
    for (int i = 0; left > 11; ++i, left -= 10) {
        char name[16];
        std::snprintf(name, sizeof name, "Sec_%05d", i);
        names.push_back(name);
    }
    names.push_back(std::string(left - 1, 'z'));
    return names;
}

// The parameter is the total byte length of the name list, counting each name's NUL. This suite
// does not build on IniFileTest, so its test makes its own TempDir.
class NameListLength : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NameListLength, LoadsEveryNameInOrder) {
    TempDir dir;
    const std::vector<std::string> names = namesOfListLength(GetParam());
    std::string text;
    for (const std::string& name : names)
        text += "[" + name + "]\nk=" + name + "\n";
    IniFile file;
    file.setName(dir.write("names.ini", text));

    ASSERT_EQ(sectionNames(file), names);
    // Each section stores its own name as a value, so the last one also proves that the name at
    // the end of the list was complete enough to find its section.
    EXPECT_EQ(file.Item(file.Count()).Item("k").Value, names.back());
}

// 1022 and 2042 are the lengths that fill a 1024- or 2044-byte buffer to the "too
// small" answer, so the list must be fetched again with a larger buffer.
INSTANTIATE_TEST_SUITE_P(AroundBufferSizes, NameListLength,
                         ::testing::Values(1021, 1022, 1023, 2042, 2043, 50000),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return "Length" + std::to_string(info.param);
                         });

// 32768 different names are one more than a load accepts. The path is already set when the load
// fails, so Name still returns it.
TEST_F(IniFileTest, MoreThan32767SectionNamesOverflow) {
    std::string text;
    for (int i = 0; i < 32768; ++i)
        text += "[S" + std::to_string(i) + "]\n";
    const std::string path = dir.write("big.ini", text);
    IniFile file;
    const ErrorValue e = errorOf([&] { file.setName(path); });
    EXPECT_EQ(e.number(), err::Overflow);
    EXPECT_EQ(e.source(), "IniFile.LoadSectionNames");
    EXPECT_EQ(file.Name(), path);
}

// The largest accepted count, one below the overflow case. Names start at S0, so the last of the
// 32767 is S32766, and it must be found in the other case with its own value.
TEST_F(IniFileTest, Exactly32767SectionNamesLoad) {
    std::string text;
    for (int i = 0; i < 32767; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    IniFile file;
    file.setName(dir.write("big.ini", text));
    ASSERT_EQ(file.Count(), 32767);
    EXPECT_EQ(file.Item("s32766").Item("k").Value, "32766");
}

// Sections load in file order. Before is complete when Big fails on its 32768 lines, so Before is
// kept, Big is not held and After is not reached. The error comes through setName with the
// section's own source and text.
TEST_F(IniFileTest, SectionFailureStopsLoadKeepingEarlierSectionsAndTheErrorValue) {
    std::string text = "[Before]\na=1\n[Big]\n";
    for (int i = 0; i < 32768; ++i)
        text += "k" + std::to_string(i) + "=v\n";
    text += "[After]\nb=2\n";
    IniFile file;
    const ErrorValue e = errorOf([&] { file.setName(dir.write("big.ini", text)); });
    EXPECT_EQ(e.number(), err::Overflow);
    EXPECT_EQ(e.source(), "iniSection.Initialize");
    EXPECT_EQ(e.description(), "More than 32,767 lines in section 'Big'");
    EXPECT_EQ(sectionNames(file), (std::vector<std::string>{"Before"}));
}

// Files that end lines otherwise than by LF: no value holds a CR, and saving the whole
// file as it was loaded changes no byte.
struct LineEndFile {
    const char* fixture;
    std::string section, key, value;
};
// The test framework finds this overload through the type's namespace, so it must stay beside the
// struct. Without it, a failing row would be printed as raw bytes.
void PrintTo(const LineEndFile& row, std::ostream* out) {
    *out << row.fixture;
}

// IniFileTest supplies the folder and WithParamInterface only the parameter. TestWithParam would
// bring in a second testing::Test base.
class LineEndFiles : public IniFileTest, public ::testing::WithParamInterface<LineEndFile> {};

TEST_P(LineEndFiles, LoadWithoutCarriageReturnsAndSaveUnchanged) {
    const LineEndFile& c = GetParam();
    const std::string original = readFile(fixturePath(std::string("profile/") + c.fixture));
    // Work is done on a copy, so that Save does not write to the fixture that other runs compare
    // against.
    const std::string path = dir.write("t.ini", original);
    IniFile file;
    file.setName(path);
    EXPECT_EQ(file.Item(c.section).Item(c.key).Value, c.value);
    file.Save();
    EXPECT_EQ(readFile(path), original);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LineEndFiles,
    ::testing::Values(LineEndFile{"cr-only.ini", "b", "y", "2"},
                      LineEndFile{"doubled-cr.ini", "Job", "Monday", "5:00 PM"},
                      LineEndFile{"lone-final-cr.ini", "Job", "HasRunToday", "True"},
                      LineEndFile{"mixed-ends.ini", "b", "z", "3"}),
    [](const auto& info) {
        std::string name = info.param.fixture;
        // Test names may not contain dashes or dots, so cr-only.ini becomes cronlyini.
        std::erase_if(name, [](char c) { return c == '-' || c == '.'; });
        return name;
    });

// What would not read back as saved is refused before anything is written.
struct UnsavableCase {
    const char* name;
    std::string section, key, value;
};
void PrintTo(const UnsavableCase& row, std::ostream* out) {
    *out << row.name;
}

class Unsavable : public IniFileTest, public ::testing::WithParamInterface<UnsavableCase> {};

TEST_P(Unsavable, IsRefusedWithEinvalAndNothingWritten) {
    const UnsavableCase& c = GetParam();
    const std::string path = dir.write("t.ini", "[A]\nK=1\n");
    IniFile file;
    file.setName(path);
    // Add accepts these entries without complaint; the refusal comes only when Save tries to write
    // them.
    file.Add(c.section, c.key, c.value);
    const ErrorValue e = errorOf([&] { file.Save(); });
    EXPECT_EQ(e.number(), EINVAL);
    EXPECT_EQ(e.description(), "Unable to save INI file section '" + c.section + "'");
    EXPECT_EQ(readFile(path), "[A]\nK=1\n");
}

// The s suffix keeps the characters after an embedded NUL: "K\0x"s has three characters, while a
// plain literal would be cut to K on conversion and the row would test an ordinary key.
INSTANTIATE_TEST_SUITE_P(Entries, Unsavable,
                         ::testing::Values(UnsavableCase{"NulInKey", "B", "K\0x"s, "1"},
                                           UnsavableCase{"NulInValue", "B", "K", "1\0Other=2"s},
                                           UnsavableCase{"EmptySectionName", "", "K", "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory at the path makes reading fail whatever the user's rights are, whereas removed read
// permission would not stop a superuser. It also shows that only a missing file loads as empty;
// other read errors are raised with the system's number and text.
TEST_F(IniFileTest, FileThatCannotBeReadFailsWithTheSystemsError) {
    const std::string path = dir.file("Ticklane.ini");
    std::filesystem::create_directory(path);
    IniFile file;
    const ErrorValue e = errorOf([&] { file.setName(path); });
    EXPECT_EQ(e.number(), EISDIR);
    EXPECT_EQ(e.source(), "IniFile.LoadSectionNames");
    EXPECT_EQ(e.description(), "Unable to read INI file '" + path + "': Is a directory");
}

} // namespace
