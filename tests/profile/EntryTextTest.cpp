// SPDX-License-Identifier: MIT
// The keys and values of entries as the model holds them: short ones inside the entry,
// longer ones in a record of their own or in the store their file's load filled.
#include "profile/IniFile.h"
#include "tests/profile/SectionEntries.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts on both sides of each change of form: inside (up to six), a record with a one-byte
// size (up to 254), a record with a four-byte size.
class TextLength : public ::testing::TestWithParam<std::size_t> {};

std::string textOf(std::size_t length, char first) {
    std::string text(length, 'x');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(first + i % 23);
    return text;
}

TEST_P(TextLength, LoadsAssignsAndSavesWhole) {
    const std::size_t length = GetParam();
    const std::string key = length == 0 ? "k" : textOf(length, 'A');
    const std::string value = textOf(length, 'a');
    TempDir dir;
    const std::string path = dir.write("a.ini", "[Job]\n" + key + "=" + value + "\nz=1\n");
    IniFile file;
    file.setName(path);
    IniItem& item = file.Item("Job").Item(1);
    EXPECT_EQ(item.Name, key);
    EXPECT_EQ(item.Value, value);
    EXPECT_EQ(item.Value.size(), length);
    EXPECT_EQ(item.Value.c_str()[length], '\0');

    // Every form of the old text gives way to every form of a new one.
    for (const std::size_t other : {std::size_t{0}, std::size_t{6}, std::size_t{7}, length + 1}) {
        const std::string next = textOf(other, 'b');
        item.Value = next;
        EXPECT_EQ(std::string(item.Value), next) << other;
        EXPECT_EQ(item.Value.c_str()[other], '\0') << other;
    }
    item.Value = value;
    file.Item("Job").Save();
    EXPECT_EQ(readFile(path), "[Job]\n" + key + "=" + value + "\nz=1\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, TextLength,
                         ::testing::Values(0, 1, 6, 7, 20, 254, 255, 256, 70000));

TEST(EntryText, AssigningFromItsOwnTextKeepsIt) {
    IniFile file;
    IniItem& item = file.Add("Job", "k", "a long value that needs a record").Item("k");
    item.Value = item.Value;
    EXPECT_EQ(item.Value, "a long value that needs a record");
    item.Value = item.Value.view().substr(2);
    EXPECT_EQ(item.Value, "long value that needs a record");
    item.Value = item.Value.view().substr(24); // from a record to inside
    EXPECT_EQ(item.Value, "record");
    item.Value = item.Value.view().substr(1);
    EXPECT_EQ(item.Value, "ecord");
}

TEST(EntryText, CopiesAndMovesOfLoadedTextsOutliveTheirFile) {
    TempDir dir;
    const std::string path = dir.write(
        "a.ini",
        "[One]\nCommandLine=/usr/bin/true first\n[Two]\nCommandLine=/usr/bin/true second\n");
    auto file = std::make_unique<IniFile>();
    file->setName(path);
    IniItem& second = file->Item("Two").Item("CommandLine");
    const EntryText copied = second.Value;
    EntryText moved = std::move(file->Item("One").Item("CommandLine").Value);
    const IniItem whole = second;
    const std::string converted = second.Name;
    file.reset();
    EXPECT_EQ(copied, "/usr/bin/true second");
    EXPECT_EQ(moved, "/usr/bin/true first");
    EXPECT_EQ(whole.Name, "CommandLine");
    EXPECT_EQ(whole.Value, "/usr/bin/true second");
    EXPECT_EQ(converted, "CommandLine");
}

TEST(EntryText, ReadsAsAStdString) {
    IniFile file;
    const IniItem& item = file.Add("Job", "CommandLine", "tool --mode=fast").Item("CommandLine");
    const std::string prefix = "[Job] ";
    EXPECT_EQ(prefix + item.Name + "=" + item.Value, "[Job] CommandLine=tool --mode=fast");
    EXPECT_TRUE(item.Value == std::string("tool --mode=fast"));
    EXPECT_TRUE(std::string_view("tool --mode=fast") == item.Value);
    EXPECT_FALSE(item.Value == "tool");
    EXPECT_EQ(item.Value.find("--"), 5u);
    EXPECT_EQ(item.Value.substr(5), "--mode=fast");
    std::string assigned;
    assigned = item.Value;
    EXPECT_EQ(assigned, "tool --mode=fast");
    EXPECT_EQ(std::string(item.Value.begin(), item.Value.end()), "tool --mode=fast");
}

TEST(EntryText, AppendsAndClears) {
    IniFile file;
    IniItem& item = file.Add("Job", "k", "short").Item("k");
    item.Value += " and then longer";
    EXPECT_EQ(item.Value, "short and then longer");
    item.Value.clear();
    EXPECT_TRUE(item.Value.empty());
    EXPECT_EQ(item.Value, "");
}

// Sections unlike the first, in number of entries and length of texts, outgrow the room a
// load makes from the first ones: every entry still loads whole.
TEST(EntryText, SectionsOfEveryShapeLoadWhole) {
    std::string text;
    std::vector<Entries> expected;
    for (int s = 0; s < 300; ++s) {
        const int count = s == 0 ? 1 : (s * 7) % 18; // 0 to 17: small and large sections
        text += "[S" + std::to_string(s) + "]\n";
        Entries entries;
        for (int e = 0; e < count; ++e) {
            const std::string key = e % 3 == 0 ? "CommandLine" : "Key" + std::to_string(e);
            const std::string value =
                textOf(static_cast<std::size_t>((s * 31 + e * 17) % 300), 'a');
            text += key + "=" + value + "\n";
            entries.emplace_back(key, value);
        }
        // A repeated key leaves one entry, in the last place.
        for (std::size_t e = 0; e < entries.size(); ++e)
            for (std::size_t later = e + 1; later < entries.size(); ++later)
                if (entries[later].first == entries[e].first) {
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(e));
                    --e;
                    break;
                }
        expected.push_back(std::move(entries));
    }
    TempDir dir;
    IniFile file;
    file.setName(dir.write("a.ini", text));
    ASSERT_EQ(file.Count(), 300);
    for (int s = 0; s < 300; ++s)
        EXPECT_EQ(entriesOf(file.Item(s + 1)), expected[static_cast<std::size_t>(s)]) << s;
}

// A key a load shares with the section before it stays that section's when renamed here.
TEST(EntryText, RenamingASharedKeyLeavesTheOtherSections) {
    TempDir dir;
    const std::string path = dir.write("a.ini", "[One]\nCommandLine=a\nHasRunToday=False\n"
                                                "[Two]\nCommandLine=b\nHasRunToday=False\n"
                                                "[Three]\nCommandLine=c\nHasRunToday=False\n");
    IniFile file;
    file.setName(path);
    file.Item("Two").Item("CommandLine").Name = "Program";
    file.Item("Two").Item("HasRunToday").Value = "True";
    EXPECT_EQ(entriesOf(file.Item("One")),
              (Entries{{"CommandLine", "a"}, {"HasRunToday", "False"}}));
    EXPECT_EQ(entriesOf(file.Item("Two")), (Entries{{"Program", "b"}, {"HasRunToday", "True"}}));
    EXPECT_EQ(entriesOf(file.Item("Three")),
              (Entries{{"CommandLine", "c"}, {"HasRunToday", "False"}}));
}

struct RepeatCase {
    const char* name;
    std::string lines;
    Entries loaded;
};

void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << c.name;
}

std::string manyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return lines;
}

Entries manyEntries(int count) {
    Entries entries;
    for (int i = 0; i < count; ++i)
        entries.emplace_back("k" + std::to_string(i), std::to_string(i));
    return entries;
}

// A key written twice leaves one entry, the later line's, last, wherever the two lines
// stand and however large the section; the sections after it load as they are.
class RepeatedKey : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedKey, LoadsOnceInLastPlace) {
    const RepeatCase& c = GetParam();
    TempDir dir;
    const std::string path =
        dir.write("a.ini", "[Before]\na=0\n[Job]\n" + c.lines + "[After]\na=9\nb=8\n");
    IniFile file;
    file.setName(path);
    EXPECT_EQ(entriesOf(file.Item("Job")), c.loaded);
    EXPECT_EQ(file.Item("job").Count(), static_cast<std::int32_t>(c.loaded.size()));
    EXPECT_EQ(entriesOf(file.Item("After")), (Entries{{"a", "9"}, {"b", "8"}}));
    EXPECT_EQ(file.Item("Job").Item(c.loaded.front().first).Value, c.loaded.front().second);
}

// The entries of manyLines(count) but the first, then that key again.
Entries firstMovedLast(int count, const std::string& key, const std::string& value) {
    Entries entries = manyEntries(count);
    entries.erase(entries.begin());
    entries.emplace_back(key, value);
    return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RepeatedKey,
    ::testing::Values(RepeatCase{"LastTwice", "a=1\nA=2\n", {{"A", "2"}}},
                      RepeatCase{"ThenMore", "a=1\nA=2\nb=3\n", {{"A", "2"}, {"b", "3"}}},
                      RepeatCase{
                          "Apart", "a=1\nb=2\nA=3\nc=4\n", {{"b", "2"}, {"A", "3"}, {"c", "4"}}},
                      RepeatCase{"LargeSection", manyLines(20) + "K0=again\n",
                                 firstMovedLast(20, "K0", "again")}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

} // namespace
