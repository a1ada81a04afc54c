// SPDX-License-Identifier: MIT
#pragma once

// What the command-line forms share: one read of the task file in place in its image, the
// lines a form makes, and each form writing into them.

#include "DateTimeText.h"
#include "JobFields.h"
#include "platform/ProgramFolder.h"
#include "profile/ErrorValue.h"
#include "profile/PrivateProfile.h"
#include "profile/iniSection.h"
#include "profile/text/FoldedIndex.h"
#include "profile/text/ProfileText.h"

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace task_detail {

std::string quoted(const std::string& text);

// One section of the task file as the command-line forms read it, in place in the file's
// image.
struct JobLines {
    std::string_view name;
    std::string_view hiddenBy; // the first section of the name, when this is a later one
    JobFields fields;          // read for the first section of a name only
    std::size_t named = 0;     // the file's named sections: room for what is kept of each
};

// Reads the task file at path once and hands each named section to visit in file order, as
// the program's load holds them (the first section of a name is the job; a later one is
// never read), without building the model that only edits need: a form that reads once and
// exits takes the values from the file's image. Then, still in that read (the views are
// valid only while it lasts) and only when a job was read, calls finish(). Throws
// std::runtime_error, saying why, as loadTasks does, for a file that does not load.
template <class Visit, class Finish>
void readJobs(const std::string& path, Visit&& visit, Finish&& finish) {
    if (!platform::FileExists(path))
        throw std::runtime_error(path + ": no such task file");
    bool anyJob = false;
    try {
        platform::readProfile(path, [&](const platform::ProfileText* text) {
            const std::optional<std::size_t> counted = profile_detail::namedSectionsOf(text, path);
            if (!counted)
                return;
            const std::size_t named = *counted;
            // Of the sections by name, each under its place in the file.
            platform::FoldedIndex byName;
            byName.clear(named);
            const auto nameAt = [text](std::size_t i) { return text->sectionName(i); };
            std::vector<std::string_view> lines;
            JobLines job;
            job.named = named;
            for (std::size_t i = 0; i < text->sectionCount(); ++i) {
                job.name = text->sectionName(i);
                if (job.name.empty())
                    continue;
                job.fields = {};
                const std::size_t first = byName.add(job.name, i, nameAt);
                if (first != platform::FoldedIndex::npos) {
                    job.hiddenBy = text->sectionName(first);
                    visit(job);
                    continue;
                }
                job.hiddenBy = {};
                text->entryLines(i, lines);
                profile_detail::requirePieces(lines.size(), "iniSection.Initialize",
                                              "lines in section", std::string(job.name));
                for (const std::string_view line : lines) {
                    if (line.empty())
                        continue;
                    const auto [key, value] = profile_detail::splitEntryLine(line);
                    job.fields.take(key, value);
                }
                anyJob = true;
                visit(job);
            }
            if (anyJob)
                finish();
        });
    } catch (const ErrorValue& e) {
        throw std::runtime_error(path + ": " + e.description());
    }
    if (!anyJob)
        throw std::runtime_error(path + ": no sections, so no jobs");
}

// Where a form's lines go: one string a line for the functions that return them, or shown
// (EscapeControlBytes), each ended by a line break, on a stream in writes of a few pages
// each, so that a big list costs neither a write a line nor a copy of it whole.
class Lines {
public:
    explicit Lines(std::vector<std::string>& kept) : kept_(&kept) {}
    explicit Lines(std::ostream& out) : out_(&out) { shown_.reserve(kChunk); }

    void add(std::string_view line);
    std::size_t count() const { return count_; }
    // Room for count more lines.
    void reserve(std::size_t count) {
        if (kept_)
            kept_->reserve(kept_->size() + count);
    }
    // Writes what is still held.
    void flush() {
        if (out_ && !shown_.empty())
            out_->write(shown_.data(), static_cast<std::streamsize>(shown_.size()));
        shown_.clear();
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::string>* kept_ = nullptr;
    std::ostream* out_ = nullptr;
    std::string shown_;
    std::size_t count_ = 0;
};

// A byte below 0x20, or 0x7f.
bool isControlByte(char c);

// The check's lines for the task file at path, in file order.
void checkTasks(const std::string& path, Lines& lines);

// The lines of --next for the task file at path.
void listNextStarts(const std::string& path, const DateTime& now, Lines& lines);

// The lines of --history for the task file at path.
void listRunHistory(const std::string& path, const std::string& job, Lines& lines, bool& bad);

} // namespace task_detail
