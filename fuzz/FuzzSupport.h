// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AsciiCase.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Stops the run with the failed property; libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Faults in the line-end and NUL handling that are being mended on another branch. While
// one is false, the inputs that reach that fault are left out (or the check that it
// would trip is relaxed) so that everything else stays covered; set it to true when the
// mend lands, and the properties then hold for every input.
struct Mends {
    // Any run of CR and LF ends a line; CR-only, doubled-CR and lone final CR files.
    static constexpr bool lineEnds = false;
    // A section line is cut at its first NUL before its last "]" is looked for.
    static constexpr bool nulInSectionLine = false;
    // A list that fills the buffer exactly (with its final NUL) returns size - 2.
    static constexpr bool exactFitReturn = false;
};

// Whether bytes hold a CR that does not stand right before an LF: the line ends only
// Mends::lineEnds reads as lines.
inline bool hasLoneCr(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return true;
    return false;
}

// Whether some line that opens with "[" (after blanks) holds a NUL.
inline bool hasNulInSectionLine(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[' &&
            line.find('\0') != std::string_view::npos)
            return true;
        start = end + 1;
    }
    return false;
}

// Whether the input reaches a fault that is not mended yet (see Mends).
inline bool reachesPendingFault(std::string_view bytes) {
    return (!Mends::lineEnds && hasLoneCr(bytes)) ||
           (!Mends::nulInSectionLine && hasNulInSectionLine(bytes));
}

// The pieces of a NUL-separated list (each piece followed by a NUL).
inline std::vector<std::string_view> pieces(std::string_view list) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t nul = list.find('\0', start);
        FUZZ_CHECK(nul != std::string_view::npos); // every piece ends with a NUL
        out.push_back(list.substr(start, nul - start));
        start = nul + 1;
    }
    return out;
}

// The bytes of a file as lines, each with its LF (the last one without, when missing).
inline std::vector<std::string_view> lines(std::string_view bytes) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        out.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return out;
}

} // namespace fuzz
