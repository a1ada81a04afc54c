// SPDX-License-Identifier: MIT
// A window module that dlopen would fault on or wait on for good is refused before it is
// loaded: files cut short, a FIFO, a folder, a link, files of another kind; the real
// module passes.
#include "platform/ModuleCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The module as built beside the program.
const std::string& goodModule() {
    static const std::string bytes = readFile(TICKLANE_WINDOW_MODULE_FILE);
    return bytes;
}

// The module cut to size bytes, always short of its whole (a build smaller than the cut
// is still cut).
std::string cutTo(std::size_t size) {
    const std::string& whole = goodModule();
    return whole.substr(0, std::min(size, whole.size() - 1));
}

// The module with bytes put at offset.
template <class T> std::string patched(std::size_t offset, T value) {
    std::string bytes = goodModule();
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

// The module with its first loadable segment made to reach twice past its end.
std::string segmentPastTheEnd() {
    std::string bytes = goodModule();
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes.data(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment;
        const std::size_t at = header.e_phoff + i * sizeof segment;
        std::memcpy(&segment, bytes.data() + at, sizeof segment);
        if (segment.p_type == PT_LOAD && segment.p_filesz != 0) {
            segment.p_filesz = segment.p_memsz = 2 * bytes.size();
            std::memcpy(bytes.data() + at, &segment, sizeof segment);
            break;
        }
    }
    return bytes;
}

struct ModuleCase {
    const char* name;
    // Puts the module's stand-in at path.
    std::function<void(const std::string& path)> make;
    // Empty for a module that loads; else a piece of the reason given.
    const char* fault;
};
void PrintTo(const ModuleCase& row, std::ostream* out) {
    *out << row.name;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::function<void(const std::string&)> file(std::function<std::string()> bytes) {
    return [bytes](const std::string& path) { writeBytes(path, bytes()); };
}

class ModuleCheck : public ::testing::TestWithParam<ModuleCase> {
protected:
    TempDir dir;
};

TEST_P(ModuleCheck, RefusesWhatWouldFaultOrWait) {
    const ModuleCase& row = GetParam();
    ASSERT_GT(goodModule().size(), 400'000u) << "the module " TICKLANE_WINDOW_MODULE_FILE;
    const std::string path = dir.file("libticklane_window.so");
    row.make(path);
    // A check that waits on the FIFO ends the test here instead of holding it for good.
    alarm(10);
    const std::string fault = platform::ModulePathFault(path);
    alarm(0);
    if (*row.fault == '\0')
        EXPECT_EQ(fault, "");
    else
        EXPECT_NE(fault.find(row.fault), std::string::npos) << "said: " << fault;

    // Bytes in memory meet the same check as the file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string bytes = readFile(path);
        const std::string fromBytes = platform::ModuleImageFault(
            std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        EXPECT_EQ(fromBytes, fault);
    }
}

const ModuleCase kModuleCases[] = {
    {"the module as built", file(goodModule), ""},
    {"cut to 1000 bytes", file([] { return cutTo(1'000); }), "cut short"},
    {"cut to 100000 bytes", file([] { return cutTo(100'000); }), "cut short"},
    {"cut to 400000 bytes", file([] { return cutTo(400'000); }), "cut short"},
    {"cut a byte short", file([] { return cutTo(goodModule().size() - 1); }), "cut short"},
    {"cut inside the ELF header", file([] { return cutTo(40); }), "too short"},
    {"empty", file([] { return std::string(); }), "empty"},
    {"a segment past the end", file(segmentPastTheEnd), "a segment reaches past its end"},
    {"text", file([] { return std::string(4096, 'x'); }), "no ELF header"},
    {"another machine",
     file([] { return patched<ElfW(Half)>(offsetof(ElfW(Ehdr), e_machine), EM_S390); }),
     "another kind of machine"},
    {"another class", file([] {
         return patched<unsigned char>(EI_CLASS, sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64);
     }),
     "another kind of machine"},
    {"another byte order", file([] {
         return patched<unsigned char>(
             EI_DATA,
             static_cast<unsigned char>(ELFDATA2MSB + ELFDATA2LSB - goodModule()[EI_DATA]));
     }),
     "another kind of machine"},
    {"an executable, not a shared object",
     file([] { return patched<ElfW(Half)>(offsetof(ElfW(Ehdr), e_type), ET_EXEC); }),
     "not a shared object"},
    {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
     "not a regular file"},
    {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
     "is a folder"},
    {"a link to the module",
     [](const std::string& path) {
         writeBytes(path + ".real", goodModule());
         ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
     },
     "is a link"},
    {"missing", [](const std::string&) {}, "No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleCheck, ::testing::ValuesIn(kModuleCases), [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

} // namespace
