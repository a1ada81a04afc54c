// SPDX-License-Identifier: MIT
#include "TaskLines.h"

#include "CommandLine.h"

#include <algorithm>
#include <ostream>

namespace task_detail {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool isControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// Nearly every line holds no control byte and is shown without a copy of its own.
void Lines::add(std::string_view line) {
    ++count_;
    if (kept_) {
        kept_->emplace_back(line);
        return;
    }
    if (std::none_of(line.begin(), line.end(), isControlByte))
        shown_.append(line);
    else
        shown_.append(EscapeControlBytes(std::string(line)));
    shown_.push_back('\n');
    if (shown_.size() >= kChunk)
        flush();
}

} // namespace task_detail
