// SPDX-License-Identifier: MIT
// An arbitrary file loaded through the profile model, saved whole and loaded again: the
// model reads the same sections and entries, and a second save changes no byte.
#include "FuzzSupport.h"

#include "profile/ErrorValue.h"
#include "profile/IniFile.h"
#include "profile/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <utility>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Snapshot = std::vector<std::pair<std::string, Entries>>;

Snapshot snapshotOf(const IniFile& file) {
    Snapshot out;
    for (const iniSection& section : file) {
        Entries entries;
        for (const IniItem& item : section)
            entries.emplace_back(item.Name, item.Value);
        out.emplace_back(section.Name, std::move(entries));
    }
    return out;
}

void save(IniFile& file) {
    try {
        file.Save();
    } catch (const ErrorValue& e) {
        std::fprintf(stderr, "save failed: %d %s: %s\n", e.number(), e.source().c_str(),
                     e.description().c_str());
        FUZZ_CHECK(!"a loaded file saves");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TempDir folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = folder.write("Ticklane.ini", bytes);
    platform::ResetProfileCache(); // the file was rewritten in place within the same tick

    IniFile first;
    try {
        first.setName(path);
    } catch (const ErrorValue& e) {
        FUZZ_CHECK(e.number() == err::Overflow); // more than the model takes: refused whole
        return 0;
    }
    const Snapshot loaded = snapshotOf(first);
    save(first);
    const std::string saved = readFile(path);

    IniFile second;
    second.setName(path);
    FUZZ_CHECK(snapshotOf(second) == loaded);
    save(second);
    FUZZ_CHECK(readFile(path) == saved);
    return 0;
}
