// SPDX-License-Identifier: MIT
#pragma once

#include "JobResults.h"
#include "platform/DateTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the program's own record files (results, history): lines of fields split by
// tabs, times in one fixed form, texts with their tabs and line breaks escaped. Pure: no file
// is touched here.

// The time as the files keep it: "2026-12-25T17:03:00".
std::string RecordTimeText(const platform::DateTime& time);
// Reads that form exactly, digits where digits go; nullopt for anything else.
std::optional<platform::DateTime> ReadRecordTime(std::string_view text);

// Tabs, line breaks and backslashes written as \t, \n, \r and \\, so a field stays one field.
std::string EscapedField(std::string_view text);
// Back again; nullopt for a backslash before anything else or at the end.
std::optional<std::string> UnescapedField(std::string_view text);

// The fields of a line split at each tab (one field for a line without a tab).
std::vector<std::string_view> RecordFields(std::string_view line);

// A count of at most nine digits; nullopt for anything else, a sign or blanks included.
std::optional<int> ReadRecordCount(std::string_view text);

// A result's kind as the files keep it: "running", "exited", "signalled", "not-started",
// "stopped", "skipped".
const char* ResultKindWord(JobResult::Kind kind);
std::optional<JobResult::Kind> ResultKindOf(std::string_view word);

// Each complete line of text (with its line break; a last line without one was cut off by a
// crash and may be torn, so it is left out), blank lines and "#" lines skipped, to visit.
template <class Visit> void ForEachRecordLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            return;
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] != '#')
            visit(line);
    }
}
