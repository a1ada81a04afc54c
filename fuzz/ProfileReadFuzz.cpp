// SPDX-License-Identifier: MIT
// Arbitrary bytes as a profile file: parsed, rendered back, and every section read into
// buffers of several sizes, each answer checked against the return rules.
#include "FuzzSupport.h"

#include "profile/text/ProfileText.h"

#include <cstring>
#include <memory>

namespace {

// Copies list into a buffer of exactly size bytes (so that the sanitizer sees any write
// past it) and checks the answer: the whole list when it fits with room for its final
// NUL, else size - 2 characters of it ended by two NULs; 0 for an empty list or a
// buffer of fewer than two characters.
void checkCopy(std::string_view list, std::uint32_t size) {
    const auto buffer = std::make_unique<char[]>(size == 0 ? 1 : size);
    std::memset(buffer.get(), 'x', size);
    const std::uint32_t got = platform::copyList(list, size == 0 ? nullptr : buffer.get(), size);
    if (size == 0 || list.empty() || size < 2) {
        FUZZ_CHECK(got == 0);
        if (size >= 1)
            FUZZ_CHECK(buffer[0] == '\0');
        if (size >= 2)
            FUZZ_CHECK(buffer[1] == '\0');
        return;
    }
    // A list that fills the buffer exactly, with its final NUL, counts as not fitting.
    if (list.size() + 2 <= size) {
        FUZZ_CHECK(got == list.size());
        FUZZ_CHECK(std::memcmp(buffer.get(), list.data(), got) == 0);
        FUZZ_CHECK(buffer[got] == '\0');
        return;
    }
    FUZZ_CHECK(got == size - 2);
    FUZZ_CHECK(std::memcmp(buffer.get(), list.data(), got) == 0);
    FUZZ_CHECK(buffer[size - 2] == '\0' && buffer[size - 1] == '\0');
}

void checkSizes(std::string_view list) {
    const auto n = static_cast<std::uint32_t>(list.size());
    for (const std::uint32_t size : {0u, 1u, 2u, 3u, n / 2, n, n + 1, n + 2, n + 3, 1024u})
        checkCopy(list, size);
}

// A name or line as a read returns it: not empty, and holding no line end.
void checkReadable(std::string_view piece) {
    FUZZ_CHECK(!piece.empty());
    FUZZ_CHECK(piece.find('\n') == std::string_view::npos);
    FUZZ_CHECK(piece.find('\r') == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const platform::ProfileText text = platform::ProfileText::parse(bytes);
    FUZZ_CHECK(text.render() == bytes);

    const std::string names = text.sectionNames();
    checkSizes(names);
    for (const std::string_view name : fuzz::pieces(names)) {
        checkReadable(name);
        FUZZ_CHECK(text.hasSection(name));
        std::string lines;
        FUZZ_CHECK(text.sectionLines(name, lines));
        checkSizes(lines);
        for (const std::string_view line : fuzz::pieces(lines)) {
            checkReadable(line);
            const std::size_t first = line.find_first_not_of(" \t");
            FUZZ_CHECK(first != std::string_view::npos); // blank lines are no entries
            FUZZ_CHECK(line[first] != ';' && line[first] != '[');
        }
    }
    return 0;
}
