// SPDX-License-Identifier: MIT
#include "ProfileText.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The part of a line that reads can see: everything before its first NUL.
std::string_view visible(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

bool endsWithBreak(std::string_view text) {
    return !text.empty() && isBreak(text.back());
}

// Finds the line ends of one text moving forward through it. Any run of CR and LF ends a
// line; a line's own end is its CRs with the LF after them ("\n", "\r\n", "\r\r\n"), or one
// CR when no LF follows, so blank lines stay lines of their own in every convention. Each
// byte is looked at a bounded number of times however the file ends its lines.
class Breaks {
public:
    // A text known to hold no CR is never searched for one.
    explicit Breaks(const char* end, bool mayHoldCr = true)
        : end_(end), cr_(mayHoldCr ? nullptr : end) {}
    // The first CR or LF at or after from (from never moves back), or the end of the text.
    const char* next(const char* from) {
        if (lf_ < from)
            lf_ = find(from, '\n');
        if (cr_ < from)
            cr_ = find(from, '\r');
        return std::min(lf_, cr_);
    }
    // Just past the line end that starts at b (b itself at the end of the text).
    const char* endOf(const char* b) {
        if (b == end_ || *b == '\n' || b < loneUntil_)
            return b == end_ ? b : b + 1;
        const char* q = b;
        while (q < end_ && *q == '\r')
            ++q;
        if (q < end_ && *q == '\n')
            return q + 1;
        loneUntil_ = q; // every CR of this run ends a line alone
        return b + 1;
    }

private:
    const char* find(const char* from, char c) const {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
        return at ? static_cast<const char*>(at) : end_;
    }
    const char* end_;
    const char* lf_ = nullptr;
    const char* cr_ = nullptr;
    const char* loneUntil_ = nullptr;
};

// One line of a text: its content without the line end, and the line end (empty for a
// last line without one).
struct Line {
    std::string_view text;
    std::string_view end;
};

// Walks the lines of text in order.
class LineReader {
public:
    explicit LineReader(std::string_view text, bool mayHoldCr = true)
        : begin_(text.data()), end_(text.data() + text.size()), pos_(begin_),
          breaks_(end_, mayHoldCr) {}
    bool next(Line& line) {
        if (pos_ >= end_)
            return false;
        const char* textEnd = breaks_.next(pos_);
        const char* lineEnd = breaks_.endOf(textEnd);
        line.text = std::string_view(pos_, static_cast<std::size_t>(textEnd - pos_));
        line.end = std::string_view(textEnd, static_cast<std::size_t>(lineEnd - textEnd));
        pos_ = lineEnd;
        return true;
    }
    // Offset just past the line last returned.
    std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }

private:
    const char* begin_;
    const char* end_;
    const char* pos_;
    Breaks breaks_;
};

enum class Kind { Blank, Comment, Entry };

// The kind of a line from the part of it reads can see.
Kind kindOfVisible(std::string_view seen) {
    std::size_t i = 0;
    while (i < seen.size() && isBlank(seen[i]))
        ++i;
    if (i == seen.size())
        return Kind::Blank;
    return seen[i] == ';' ? Kind::Comment : Kind::Entry;
}

Kind kindOf(std::string_view text) {
    return kindOfVisible(visible(text));
}

// When text is a section line, stores its name and returns true. Only the text before a
// NUL counts, so a "]" after it cannot lengthen the name.
bool readSectionLine(std::string_view line, std::string_view& name) {
    const std::string_view text = visible(line);
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] != '[')
        return false;
    const std::string_view rest = text.substr(i + 1);
    const std::size_t close = rest.rfind(']');
    name = close == std::string_view::npos ? rest : rest.substr(0, close);
    return true;
}

// The key an entry line is found by: the text before its first "=" (the whole line when
// it has none), without the blanks around it.
std::string_view lineKey(std::string_view text) {
    const std::string_view seen = visible(text);
    const std::size_t eq = seen.find('=');
    return trimBlanks(eq == std::string_view::npos ? seen : seen.substr(0, eq));
}

// Appends a line to out, first ending the previous line if it was the file's last line
// and had no line end.
void appendLine(std::string& out, std::string_view text, std::string_view end,
                std::string_view newline) {
    if (!out.empty() && !endsWithBreak(out))
        out += newline;
    out += text;
    out += end;
}

// Where new entries go: just after the last entry line, or at the top of a section that
// has none, so that blank lines and comments closing the section stay before the next
// section line. Returns the number of entry lines and sets lastEnd to that offset.
std::size_t scanEntries(std::string_view body, std::size_t& lastEnd) {
    LineReader reader(body);
    Line line;
    std::size_t entries = 0;
    lastEnd = 0;
    while (reader.next(line)) {
        if (kindOf(line.text) == Kind::Entry) {
            ++entries;
            lastEnd = reader.offset();
        }
    }
    return entries;
}

// Calls each(text) for every entry line of a section's body, cut at a NUL; a body known to
// hold no NUL or no CR is not searched for one.
template <class Each>
void forEachEntry(std::string_view body, bool mayHoldNul, bool mayHoldCr, Each each) {
    LineReader reader(body, mayHoldCr);
    Line line;
    while (reader.next(line)) {
        const std::string_view seen = mayHoldNul ? visible(line.text) : line.text;
        if (kindOfVisible(seen) == Kind::Entry)
            each(seen);
    }
}

} // namespace

bool isSingleLine(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

bool isSectionName(std::string_view name) {
    return !name.empty() && isSingleLine(name);
}

bool readsBackAsEntry(std::string_view line) {
    return isSingleLine(line) && kindOf(line) == Kind::Entry && !trimBlanks(line).starts_with('[');
}

ProfileText::ProfileText() {
    storage_.emplace_back();
}

std::string_view ProfileText::keep(std::string&& piece) {
    written_ += piece.size();
    holdsNul_ = holdsNul_ || piece.find('\0') != std::string::npos;
    holdsCr_ = holdsCr_ || piece.find('\r') != std::string::npos;
    return storage_.emplace_back(std::move(piece));
}

// Pieces replaced by later writes stay in storage; once they outweigh the text, the
// text is rebuilt in one piece, so memory stays in proportion to the file.
void ProfileText::compactIfWasteful() {
    if (written_ < 65536 || storage_.empty() || written_ < storage_.front().size())
        return;
    *this = parse(render());
}

// Only a "[" can start a section line, and "[" is rare in the rest of a profile file, so
// the scan jumps from one "[" to the next and copies nothing.
ProfileText ProfileText::parse(std::string bytes) {
    ProfileText result;
    result.storage_.front() = std::move(bytes);
    std::string_view text = result.storage_.front();
    result.holdsNul_ = std::memchr(text.data(), '\0', text.size()) != nullptr;
    result.holdsCr_ = std::memchr(text.data(), '\r', text.size()) != nullptr;
    if (text.starts_with(kBom)) {
        result.bom_ = text.substr(0, kBom.size());
        text.remove_prefix(kBom.size());
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    Breaks breaks(end);
    if (const char* first = breaks.next(begin); first != end) {
        const char* after = breaks.endOf(first);
        result.newline_ = after[-1] == '\r' ? "\r" : after - first == 1 ? "\n" : "\r\n";
    }

    const char* bodyStart = nullptr; // of the section being read
    const char* p = begin;
    while (p < end) {
        const char* open =
            static_cast<const char*>(std::memchr(p, '[', static_cast<std::size_t>(end - p)));
        if (!open)
            break;
        const char* lineStart = open;
        while (lineStart > begin && isBlank(lineStart[-1]))
            --lineStart;
        const char* textEnd = breaks.next(open);
        const char* lineEnd = breaks.endOf(textEnd);
        if (lineStart != begin && !isBreak(lineStart[-1])) {
            p = lineEnd; // text before the "[": no section line
            continue;
        }
        std::string_view name;
        readSectionLine(std::string_view(lineStart, static_cast<std::size_t>(textEnd - lineStart)),
                        name);
        if (bodyStart)
            result.sections_.back().body =
                std::string_view(bodyStart, static_cast<std::size_t>(lineStart - bodyStart));
        else
            result.preamble_ = std::string_view(begin, static_cast<std::size_t>(lineStart - begin));
        Section& s = result.sections_.emplace_back();
        s.name = name;
        s.header = std::string_view(lineStart, static_cast<std::size_t>(lineEnd - lineStart));
        bodyStart = lineEnd;
        p = lineEnd;
    }
    if (bodyStart)
        result.sections_.back().body =
            std::string_view(bodyStart, static_cast<std::size_t>(end - bodyStart));
    else
        result.preamble_ = text;
    // The image is kept while the file is in use: no room for sections it will never have.
    result.sections_.shrink_to_fit();
    return result;
}

// The index is built at the first lookup by name, so that a load, which walks the
// sections in order, never pays for it.
void ProfileText::rebuildIndex() {
    indexed_ = false;
}

std::size_t ProfileText::find(std::string_view name) const {
    if (!indexed_) {
        index_.clear(sections_.size());
        for (std::size_t i = 0; i < sections_.size(); ++i)
            index_.add(sections_[i].name, i, nameAt());
        indexed_ = true;
    }
    return index_.find(name, nameAt());
}

std::string ProfileText::render() const {
    std::size_t total = bom_.size() + preamble_.size();
    for (const Section& s : sections_)
        total += s.header.size() + s.body.size();
    std::string out;
    out.reserve(total);
    out += bom_;
    out += preamble_;
    for (const Section& s : sections_) {
        out += s.header;
        out += s.body;
    }
    return out;
}

std::string ProfileText::sectionNames() const {
    std::string out;
    for (const Section& s : sections_) {
        if (s.name.empty())
            continue; // an empty piece would end the list early
        out += s.name;
        out += '\0';
    }
    return out;
}

bool ProfileText::sectionLines(std::string_view name, std::string& out) const {
    const std::size_t i = find(name);
    if (i == npos)
        return false;
    forEachEntry(sections_[i].body, holdsNul_, holdsCr_, [&out](std::string_view line) {
        out += line;
        out += '\0';
    });
    return true;
}

void ProfileText::entryLines(std::size_t i, std::vector<std::string_view>& lines) const {
    lines.clear();
    forEachEntry(sections_[i].body, holdsNul_, holdsCr_,
                 [&lines](std::string_view line) { lines.push_back(line); });
}

void ProfileText::endLastLine() {
    std::string_view* last = nullptr;
    for (auto it = sections_.rbegin(); it != sections_.rend() && !last; ++it) {
        if (!it->body.empty())
            last = &it->body;
        else if (!it->header.empty())
            last = &it->header;
    }
    if (!last && !preamble_.empty())
        last = &preamble_;
    if (last && !endsWithBreak(*last))
        *last = keep(std::string(*last) + std::string(newline()));
}

namespace {

// A body holds a blank line after its last entry line: what follows is set apart from it.
bool endsApart(std::string_view body) {
    std::size_t lastEnd = 0;
    scanEntries(body, lastEnd);
    LineReader reader(body.substr(lastEnd));
    Line line;
    while (reader.next(line))
        if (kindOf(line.text) == Kind::Blank)
            return true;
    return false;
}

} // namespace

bool ProfileText::sectionsSetApart() const {
    if (sections_.size() < 2)
        return false;
    std::size_t apart = 0;
    for (std::size_t i = 0; i + 1 < sections_.size(); ++i)
        apart += endsApart(sections_[i].body) ? 1 : 0;
    return 2 * apart > sections_.size() - 1;
}

ProfileText::Section& ProfileText::appendSection(std::string_view name, bool setApart) {
    endLastLine();
    // Only a last line that is blank already sets the new section apart.
    if (setApart && !sections_.empty()) {
        LineReader reader(sections_.back().body);
        Line line;
        bool lastBlank = false;
        while (reader.next(line))
            lastBlank = kindOf(line.text) == Kind::Blank;
        if (!lastBlank)
            sections_.back().body =
                keep(std::string(sections_.back().body) + std::string(newline()));
    }
    std::string header;
    header.reserve(name.size() + 4);
    header += '[';
    header += name;
    header += ']';
    header += newline();
    Section& s = sections_.emplace_back();
    s.header = keep(std::move(header));
    s.name = s.header.substr(1, name.size());
    if (indexed_)
        index_.add(s.name, sections_.size() - 1, nameAt());
    return s;
}

// A section rewrite owns the entry lines under its section line and nothing else: the
// i-th old entry line gives way to the i-th new one (keeping its own line end), old
// entry lines beyond the new count go, and further new lines follow the last old entry.
// Comments and blank lines between entries or after the last one stay where they are,
// since hand-written notes often sit there and the next section's notes precede it.
void ProfileText::replaceSection(std::string_view name,
                                 const std::vector<std::string_view>& lines) {
    const std::size_t found = find(name);
    Section& s = found == npos ? appendSection(name, sectionsSetApart()) : sections_[found];
    const std::string_view nl = newline();
    std::size_t lastEnd = 0;
    const std::size_t entries = scanEntries(s.body, lastEnd);

    std::string out;
    out.reserve(s.body.size() + 64);
    std::size_t next = 0;
    auto appendRest = [&] {
        for (; next < lines.size(); ++next)
            appendLine(out, lines[next], nl, nl);
    };
    if (entries == 0)
        appendRest();
    LineReader reader(s.body);
    Line line;
    while (reader.next(line)) {
        if (kindOf(line.text) == Kind::Entry) {
            if (next < lines.size()) {
                appendLine(out, lines[next], line.end, nl);
                ++next;
            }
        } else {
            appendLine(out, line.text, line.end, nl);
        }
        if (reader.offset() == lastEnd)
            appendRest();
    }
    s.body = keep(std::move(out));
    if (!s.body.empty() && !endsWithBreak(s.header))
        s.header = keep(std::string(s.header) + std::string(nl));
    compactIfWasteful();
}

// Removing a section takes its section line, everything up to its last entry line and
// the blank lines right after; comments after its last entry stay (they usually
// introduce the next section) and join the text before. One pass over the sections, each
// kept piece copied at most once, however many sections share the name.
bool ProfileText::removeSection(std::string_view name) {
    std::vector<Section> kept;
    std::string notes; // of the removed sections since the last one kept
    bool removed = false;
    auto joinNotes = [&] {
        if (notes.empty())
            return;
        std::string_view& before = kept.empty() ? preamble_ : kept.back().body;
        before = keep(std::string(before) + notes);
        notes.clear();
    };
    for (const Section& s : sections_) {
        if (!equalsFolded(s.name, name)) {
            joinNotes();
            kept.push_back(s);
            continue;
        }
        removed = true;
        std::size_t keepFrom = 0;
        scanEntries(s.body, keepFrom);
        LineReader reader(s.body.substr(keepFrom));
        Line line;
        std::size_t skipped = 0;
        while (reader.next(line) && kindOf(line.text) == Kind::Blank)
            skipped = reader.offset();
        notes += s.body.substr(keepFrom + skipped);
    }
    if (!removed)
        return false;
    joinNotes();
    sections_ = std::move(kept);
    rebuildIndex();
    compactIfWasteful();
    return true;
}

void ProfileText::setKey(std::string_view name, std::string_view key, std::string_view value) {
    const std::size_t found = find(name);
    Section& s = found == npos ? appendSection(name) : sections_[found];
    const std::string_view nl = newline();
    const std::string_view wanted = trimBlanks(key);
    std::size_t lastEnd = 0;
    const std::size_t entries = scanEntries(s.body, lastEnd);

    std::string out;
    out.reserve(s.body.size() + key.size() + value.size() + 4);
    bool matched = false;
    LineReader reader(s.body);
    Line line;
    while (reader.next(line)) {
        if (kindOf(line.text) == Kind::Entry && equalsFolded(lineKey(line.text), wanted)) {
            // Every line of the key takes the value, so a reader that takes the first or
            // the last of duplicate lines sees the value just written.
            const std::string_view seen = visible(line.text);
            const std::size_t eq = seen.find('=');
            if (!out.empty() && !endsWithBreak(out))
                out += nl;
            if (eq == std::string_view::npos) {
                out += key;
                out += '=';
            } else {
                std::size_t p = eq + 1;
                while (p < seen.size() && isBlank(seen[p]))
                    ++p;
                out += seen.substr(0, p); // the key and the spacing as written
            }
            out += value;
            out += line.end;
            matched = true;
        } else {
            appendLine(out, line.text, line.end, nl);
        }
    }
    if (!matched) {
        // Insert after the last entry line (or at the top) of what was read.
        const std::size_t at = entries == 0 ? 0 : lastEnd;
        out.assign(s.body.substr(0, at));
        if (!out.empty() && !endsWithBreak(out))
            out += nl;
        out += key;
        out += '=';
        out += value;
        out += nl;
        out.append(s.body.substr(at));
    }
    s.body = keep(std::move(out));
    if (!s.body.empty() && !endsWithBreak(s.header))
        s.header = keep(std::string(s.header) + std::string(nl));
    compactIfWasteful();
}

std::uint32_t copyList(std::string_view list, char* buffer, std::uint32_t size) {
    if (size == 0 || !buffer)
        return 0;
    if (list.empty() || size < 2) {
        buffer[0] = '\0';
        if (size >= 2)
            buffer[1] = '\0';
        return 0;
    }
    // A list that fills the buffer to the last character counts as not fitting: the caller
    // cannot tell it from a cut one, so it asks again with more room.
    if (list.size() + 1 < size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<std::uint32_t>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace platform
