// SPDX-License-Identifier: MIT
// One key written into an arbitrary profile file: every byte outside that key's lines
// stays as it was, and the key reads back with the value. The input is three lines
// (section, key, value) followed by the file's bytes.
#include "FuzzSupport.h"

#include "platform/PrivateProfile.h"
#include "tests/support/TempDir.h"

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

// The text of a line that reads see: without its line end, up to its first NUL.
std::string_view seen(std::string_view line) {
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
        while (line.ends_with('\r'))
            line.remove_suffix(1);
    } else if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line.substr(0, line.find('\0'));
}

// Whether a line is an entry line of that key (in whichever section).
bool isKeyLine(std::string_view line, std::string_view key) {
    const std::string_view text = seen(line);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos || text[first] == ';' || text[first] == '[')
        return false;
    return platform::equalsFolded(trimBlanks(text.substr(0, text.find('='))), trimBlanks(key));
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

// Checks after against before: the same lines, where only lines of the key changed (each
// still the key's entry, now with the value), or one line "key=value" came in, or the
// section was appended at the end; a last line without a line end may have gained one.
// Lines end as the reads end them: a run of CRs with the LF after it, or a lone CR.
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
    const auto now = fuzz::lines(after);
    std::size_t i = 0;
    std::size_t j = 0;
    int replaced = 0;
    int inserted = 0;
    while (i < old.size() && j < now.size()) {
        const bool last =
            i + 1 == old.size() && !old[i].ends_with('\n') && !old[i].ends_with('\r');
        const std::string_view gained =
            now[j].starts_with(old[i]) ? now[j].substr(old[i].size()) : std::string_view();
        const bool ended = last && (gained == "\n" || gained == "\r\n" || gained == "\r");
        if (old[i] == now[j] || ended) {
            ++i;
            ++j;
        } else if (isKeyLine(old[i], key) && holdsValue(now[j], key, value)) {
            ++replaced;
            ++i;
            ++j;
        } else if (seen(old[i]).empty() &&
                   now[j] == std::string(key) + "=" + std::string(value) + "\r" +
                                 std::string(old[i])) {
            // A new line ended by the file's lone CR, then a blank line that starts with
            // an LF: the bytes are all there, but they read as the one new line.
            ++inserted;
            ++i;
            ++j;
        } else {
            FUZZ_CHECK(seen(now[j]) == std::string(key) + "=" + std::string(value));
            ++inserted;
            ++j;
        }
    }
    FUZZ_CHECK(i == old.size());
    FUZZ_CHECK(replaced == 0 || inserted == 0);
    const std::string entry = std::string(key) + "=" + std::string(value);
    if (now.size() - j == 1) {
        FUZZ_CHECK(seen(now[j]) == entry); // the entry went after the file's last line
        ++inserted;
    } else if (j < now.size()) {
        // The section was missing: its line and the entry follow the old text.
        FUZZ_CHECK(replaced == 0 && inserted == 0);
        FUZZ_CHECK(now.size() - j == 2);
        FUZZ_CHECK(seen(now[j]) == "[" + std::string(section) + "]");
        FUZZ_CHECK(seen(now[j + 1]) == entry);
        ++inserted;
    }
    FUZZ_CHECK(inserted <= 1);
    FUZZ_CHECK(replaced + inserted >= 1 || before == after);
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

    // The key reads back: every line of it in the section holds the value.
    std::string lines(after.size() + 2, '\0');
    const std::uint32_t got = platform::GetPrivateProfileSectionA(
        section, lines.data(), static_cast<std::uint32_t>(lines.size()), path);
    bool found = false;
    for (const std::string_view line : fuzz::pieces(std::string_view(lines).substr(0, got))) {
        if (isKeyLine(line, key)) {
            FUZZ_CHECK(holdsValue(line, key, value));
            found = true;
        }
    }
    FUZZ_CHECK(found);
    return 0;
}
