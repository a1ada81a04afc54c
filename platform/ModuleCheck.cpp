// SPDX-License-Identifier: MIT
#include "ModuleCheck.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

// The linker places it at this program's own ELF header: the module must be of its kind.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace platform {

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

// True when count entries of entrySize bytes from offset on lie inside a file of size
// bytes (no sum or product here can wrap: both factors are 16-bit).
bool within(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize,
            std::uint64_t size) {
    return offset <= size && count * entrySize <= size - offset;
}

std::string systemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The layout check, over a file of size bytes read by read(offset, into, bytes), which
// is called only for ranges already known to lie inside the file and returns false with
// errno set when the read fails.
template <class Read> std::string layoutFault(std::uint64_t size, Read read) {
    if (size == 0)
        return "is empty";
    if (size < sizeof(Ehdr))
        return "is too short to be a shared object (" + std::to_string(size) + " bytes)";
    Ehdr header{};
    if (!read(0, &header, sizeof header))
        return systemError("cannot be read", errno);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return "is not a shared object (no ELF header)";
    const Ehdr& own = __ehdr_start;
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own.e_ident[EI_DATA] || header.e_machine != own.e_machine)
        return "was built for another kind of machine";
    if (header.e_type != ET_DYN)
        return "is not a shared object (ELF type " + std::to_string(header.e_type) + ")";
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
        return "has no program headers the loader can read";
    const std::string cut = "is cut short (" + std::to_string(size) + " bytes): ";
    if (!within(header.e_phoff, header.e_phnum, sizeof(Phdr), size))
        return cut + "its program headers reach past its end";
    // The section header table comes last in a linked file: where it lies within the file,
    // so does nearly everything else.
    if (header.e_shoff != 0) {
        // With extended numbering e_shnum is 0 and the first entry holds the count.
        const std::uint64_t sections = header.e_shnum != 0 ? header.e_shnum : 1;
        if (header.e_shentsize != sizeof(Shdr))
            return "has a section header table the loader cannot read";
        if (!within(header.e_shoff, sections, sizeof(Shdr), size))
            return cut + "its section header table reaches past its end";
    }
    std::vector<Phdr> segments(header.e_phnum);
    if (!read(header.e_phoff, segments.data(), segments.size() * sizeof(Phdr)))
        return systemError("cannot be read", errno);
    bool loadable = false;
    for (const Phdr& segment : segments) {
        loadable = loadable || segment.p_type == PT_LOAD;
        // A segment with no bytes in the file (only zeros in memory) maps nothing of it.
        if (segment.p_filesz != 0 &&
            (segment.p_filesz > size || segment.p_offset > size - segment.p_filesz))
            return cut + "a segment reaches past its end";
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
            return "has a segment larger in the file than in memory";
    }
    if (!loadable)
        return "has no loadable segment";
    return {};
}

} // namespace

std::string ModuleImageFault(std::span<const unsigned char> image) {
    return layoutFault(image.size(), [image](std::uint64_t offset, void* into, std::size_t n) {
        std::memcpy(into, image.data() + offset, n);
        return true;
    });
}

std::string ModuleFileFault(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return systemError("cannot be read", errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder, not a shared object";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    return layoutFault(static_cast<std::uint64_t>(st.st_size), [fd](std::uint64_t offset,
                                                                    void* into, std::size_t n) {
        auto* bytes = static_cast<unsigned char*>(into);
        while (n > 0) {
            const ssize_t got = ::pread(fd, bytes, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // Shorter than fstat said: cut while it was read.
                if (got == 0)
                    errno = EIO;
                return false;
            }
            bytes += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    });
}

std::string ModulePathFault(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            return "is a link; the window module is loaded only as a file of its own";
        return systemError("cannot open shared object file", error);
    }
    std::string fault = ModuleFileFault(fd);
    ::close(fd);
    return fault;
}

} // namespace platform
