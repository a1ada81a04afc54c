// SPDX-License-Identifier: MIT
#include "RecordText.h"

#include <cstdio>

using platform::DateTime;

// Converts times, texts, counts and result kinds to the form the record files use and back. A
// field is escaped before it goes into a line, so RecordFields can split at raw tabs, and
// UnescapedField must come after that split. Readers refuse a text that does not fit, rather than
// repair it.
std::string RecordTimeText(const DateTime& t) {
    // Years of up to four digits give 19 characters, the one length ReadRecordTime takes.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::optional<DateTime> ReadRecordTime(std::string_view text) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
            return std::nullopt;
    const auto number = [&text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    DateTime t{number(0, 4),  number(5, 2),  number(8, 2),
               number(11, 2), number(14, 2), number(17, 2)};
    // The shape check let no sign through, so hours, minutes and seconds need just an upper limit.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string EscapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The backslash is escaped too: otherwise a text with a real backslash and t would come
        // back as a tab.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::optional<std::string> UnescapedField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the character after the backslash; for "a\" there is none.
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The views point into line's own memory, so that must outlive them. "a", two tabs and "b" give
// three fields, the middle one empty.
std::vector<std::string_view> RecordFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::optional<int> ReadRecordCount(std::string_view text) {
    if (text.empty() || text.size() > 9) // fits an int: exit codes, signals and counts do
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Nine digits reach 999,999,999 at most, below the 2,147,483,647 of a 32-bit int.
        value = value * 10 + (c - '0');
    }
    return value;
}

const char* ResultKindWord(JobResult::Kind kind) {
    switch (kind) {
    case JobResult::Kind::Running:
        return "running";
    case JobResult::Kind::Exited:
        return "exited";
    case JobResult::Kind::Signalled:
        return "signalled";
    case JobResult::Kind::NotStarted:
        return "not-started";
    case JobResult::Kind::Stopped:
        return "stopped";
    case JobResult::Kind::Skipped:
        return "skipped";
    }
    return "running";
}

// The words come from ResultKindWord, so both directions agree. A new kind must go into its switch
// and this list, or its word would not read back.
std::optional<JobResult::Kind> ResultKindOf(std::string_view word) {
    for (const auto kind :
         {JobResult::Kind::Running, JobResult::Kind::Exited, JobResult::Kind::Signalled,
          JobResult::Kind::NotStarted, JobResult::Kind::Stopped, JobResult::Kind::Skipped})
        if (word == ResultKindWord(kind))
            return kind;
    return std::nullopt;
}
