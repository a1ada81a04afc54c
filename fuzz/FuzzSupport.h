// SPDX-License-Identifier: MIT
#pragma once

#include "profile/text/AsciiCase.h"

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
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        } else if (bytes[end] == '\r') {
            // A run of CRs ends with the LF after it, if any; a lone CR ends a line alone.
            const std::size_t afterCrs = bytes.find_first_not_of('\r', end);
            end = afterCrs != std::string_view::npos && bytes[afterCrs] == '\n' ? afterCrs + 1
                                                                                : end + 1;
        } else {
            ++end;
        }
        out.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return out;
}

} // namespace fuzz
