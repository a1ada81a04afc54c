// SPDX-License-Identifier: MIT
// One key written into an arbitrary profile file: every byte outside that key's lines
// stays as it was, and the key reads back with the value. The input is three lines
// (section, key, value) followed by the file's bytes.
#include "FuzzSupport.h"

#include "profile/PrivateProfile.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cerrno>

namespace {

std::string_view takeLine(std::string_view& input) {
    const std::size_t nl = input.find('\n');
    if (nl == std::string_view::npos) {
        const std::string_view all = input;
        input = {};
        return all;
    }
    const std::string_view line = input.substr(0, nl);
    input.remove_prefix(nl + 1);
    return line;
}

std::string_view trimBlanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The line end of a line as fuzz::lines cuts it: its CRs with the LF after them, one CR,
// or nothing for a last line without one.
std::string_view lineEnd(std::string_view line) {
    if (line.ends_with('\n')) {
        std::size_t begin = line.size() - 1;
        while (begin > 0 && line[begin - 1] == '\r')
            --begin;
        return line.substr(begin);
    }
    return line.ends_with('\r') ? line.substr(line.size() - 1) : std::string_view();
}

// The text of a line that reads see: without its line end, up to its first NUL.
std::string_view seen(std::string_view line) {
    line.remove_suffix(lineEnd(line).size());
    return line.substr(0, line.find('\0'));
}

// Whether a line is a section line (blanks, then "["), and if so its name: up to the
// last "]", or the rest of the line when it has none.
bool isSectionLine(std::string_view line, std::string_view* name = nullptr) {
    const std::string_view text = seen(line);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos || text[first] != '[')
        return false;
    if (name) {
        const std::string_view rest = text.substr(first + 1);
        *name = rest.substr(0, rest.rfind(']'));
    }
    return true;
}

// Whether a line under a section line is an entry line: neither blank nor a comment.
bool isEntry(std::string_view line) {
    const std::string_view text = seen(line);
    const std::size_t first = text.find_first_not_of(" \t");
    return first != std::string_view::npos && text[first] != ';';
}

// Whether an entry line is one of that key.
bool isKeyLine(std::string_view line, std::string_view key) {
    const std::string_view text = seen(line);
    return isEntry(line) &&
           platform::equalsFolded(trimBlanks(text.substr(0, text.find('='))), trimBlanks(key));
}

// Whether a line is that key's entry with exactly that value after the "=" and blanks.
bool holdsValue(std::string_view line, std::string_view key, std::string_view value) {
    if (!isKeyLine(line, key))
        return false;
    const std::string_view text = seen(line);
    const std::size_t eq = text.find('=');
    return eq != std::string_view::npos && text.ends_with(value) &&
           trimBlanks(text.substr(eq + 1, text.size() - eq - 1 - value.size())).empty();
}

bool plain(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.'))
            return false;
    return !text.empty();
}

bool endsLine(std::string_view bytes) {
    return bytes.ends_with('\n') || bytes.ends_with('\r');
}

// Checks after against before byte for byte. The write owns the key's entry lines in the
// first section of that name: each may become any line of the key holding the value,
// ended as it was. When there are none, "key=value" and the file's line end go in after
// the section's last entry line (at its top when it has none); when the section is
// missing, its line and the entry follow the old text. Either way a last line without a
// line end gains one first. Every other byte stays where it was.
void checkOnlyTheKeyChanged(std::string_view before, std::string_view after,
                            std::string_view section, std::string_view key,
                            std::string_view value) {
    // A byte-order mark is no part of the first line: it stays, and lines go after it.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (before.starts_with(bom)) {
        FUZZ_CHECK(after.starts_with(bom));
        before.remove_prefix(bom.size());
        after.remove_prefix(bom.size());
    }
    const auto old = fuzz::lines(before);
    // New lines take the file's first line end, LF when it has none.
    const std::string_view first = old.empty() ? std::string_view() : lineEnd(old.front());
    const std::string nl = first.empty() ? "\n" : first.size() > 1 ? "\r\n" : std::string(first);
    const std::string entry = std::string(key) + "=" + std::string(value);
    // The text before offset with a new line: its last line ended first, if need be.
    const auto upTo = [&](std::size_t offset) {
        std::string out(before.substr(0, offset));
        if (!out.empty() && !endsLine(out))
            out += nl;
        return out;
    };

    std::size_t header = 0;
    std::string_view name;
    while (header < old.size() &&
           !(isSectionLine(old[header], &name) && platform::equalsFolded(name, section)))
        ++header;
    if (header == old.size()) {
        FUZZ_CHECK(after ==
                   upTo(before.size()) + "[" + std::string(section) + "]" + nl + entry + nl);
        return;
    }
    std::size_t end = header + 1;
    while (end < old.size() && !isSectionLine(old[end]))
        ++end;
    bool owned = false;
    std::size_t insertAt = header + 1; // the line after the last entry line
    for (std::size_t i = header + 1; i < end; ++i) {
        owned = owned || isKeyLine(old[i], key);
        if (isEntry(old[i]))
            insertAt = i + 1;
    }
    if (!owned) {
        std::size_t offset = 0;
        for (std::size_t i = 0; i < insertAt; ++i)
            offset += old[i].size();
        FUZZ_CHECK(after == upTo(offset) + entry + nl + std::string(before.substr(offset)));
        return;
    }
    std::size_t at = 0; // in after
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (i <= header || i >= end || !isKeyLine(old[i], key)) {
            FUZZ_CHECK(after.substr(at, old[i].size()) == old[i]);
            at += old[i].size();
            continue;
        }
        const std::size_t textEnd = std::min(after.find_first_of("\r\n", at), after.size());
        const std::string_view text = after.substr(at, textEnd - at);
        FUZZ_CHECK(text.find('\0') == std::string_view::npos && holdsValue(text, key, value));
        const std::string_view ending = lineEnd(old[i]);
        FUZZ_CHECK(after.substr(textEnd, ending.size()) == ending);
        at = textEnd + ending.size();
    }
    FUZZ_CHECK(at == after.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TempDir folder;
    static const std::string path = folder.file("Ticklane.ini");
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string section(takeLine(input));
    const std::string key(takeLine(input));
    const std::string value(takeLine(input));
    const std::string before(input);
    if (section.empty())
        return 0;
    folder.write("Ticklane.ini", before);
    platform::ResetProfileCache(); // the file was rewritten in place within the same tick

    const bool written = platform::WritePrivateProfileStringA(section, key, value, path);
    const std::string after = readFile(path);
    if (!written) {
        FUZZ_CHECK(platform::GetLastError() == EINVAL);
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(!(plain(section) && plain(key) && (value.empty() || plain(value))));
        return 0;
    }
    checkOnlyTheKeyChanged(before, after, section, key, value);

    // The key reads back: every line of it in the section holds the value, and no line
    // read holds a line end.
    std::string lines(after.size() + 2, '\0');
    const std::uint32_t got = platform::GetPrivateProfileSectionA(
        section, lines.data(), static_cast<std::uint32_t>(lines.size()), path);
    bool found = false;
    for (const std::string_view line : fuzz::pieces(std::string_view(lines).substr(0, got))) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
        if (isKeyLine(line, key)) {
            FUZZ_CHECK(holdsValue(line, key, value));
            found = true;
        }
    }
    FUZZ_CHECK(found);
    return 0;
}
