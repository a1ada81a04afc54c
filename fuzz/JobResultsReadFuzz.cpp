// SPDX-License-Identifier: MIT
// An arbitrary results file read as records: never a crash, and what was read, written
// again, reads back as the same records and the same bytes.
#include "engine/JobResults.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<JobRecord> records = ParseJobRecords(text);
    const std::string written = FormatJobRecords(records);
    const std::vector<JobRecord> again = ParseJobRecords(written);
    if (again.size() != records.size() || FormatJobRecords(again) != written)
        std::abort();
    for (const JobRecord& record : records)
        (void)ResultWords(record.result);
    return 0;
}
