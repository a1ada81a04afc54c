// SPDX-License-Identifier: MIT
// An arbitrary history file read as runs: never a crash, every run it reads is one the
// program can show, and what was read, written again, reads back as the same runs and the
// same bytes.
#include "FuzzSupport.h"
#include "engine/RunHistoryText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<HistoryRun> runs = ParseRunHistory(text);
    const std::string written = FormatRunHistory(runs);
    const std::vector<HistoryRun> again = ParseRunHistory(written);
    FUZZ_CHECK(again.size() == runs.size());
    FUZZ_CHECK(FormatRunHistory(again) == written);
    for (const HistoryRun& run : runs) {
        FUZZ_CHECK(!run.description.empty());
        (void)ResultWords(run.result);
        (void)RunByWords(run.by);
        (void)LatenessWords(run);
        (void)TookWords(run);
        (void)HistoryTimeText(run.result.started);
    }
    return 0;
}
