// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>

namespace platform {

// The window module is loaded with dlopen, which maps its segments as its headers place
// them: a file cut short faults (SIGBUS) when the loader touches the missing pages, and a
// FIFO in its place blocks the start for good. These checks come first, so that such a
// module is refused with a word instead.

// Why bytes, the whole of a file, cannot be a shared object of this program's own kind
// (ELF magic, class, byte order, machine, ET_DYN), or one whose program headers, segments
// or section header table reach past the end; empty when nothing is wrong.
std::string ModuleImageFault(std::span<const unsigned char> image);

// The same for an open file, read with pread (its offset stays); also refuses anything
// but a regular file. Empty when nothing is wrong.
std::string ModuleFileFault(int fd);

// The same for a path: opened without following a link in its last place and without
// waiting on a FIFO, so that neither a link nor a FIFO is ever loaded. A folder or link
// on the way to it is followed. Empty when nothing is wrong.
std::string ModulePathFault(const std::string& path);

} // namespace platform
