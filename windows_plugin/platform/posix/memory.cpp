/*
 * Gives out blocks of memory and takes them back. On Linux a block is a private mapping with its
 * start moved up to a hugePage boundary; elsewhere it is an ordinary array. The caller works with
 * data, while base and length keep what the release needs.
 */
#include "windows_plugin/platform/memory.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pixmill::platform {

#if defined(__linux__)

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

}  // namespace

Pages allocatePages(std::size_t bytes) noexcept {
    Pages pages;
    const std::size_t length = bytes + hugePage;  // room to align the start
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return pages;
    }
    // Rounds up to a multiple of hugePage: a mapping at 0x201000 gives 0x400000. The shift stays
    // below hugePage, so bytes still fit.
    const auto start = (reinterpret_cast<std::uintptr_t>(mapping) + hugePage - 1) & ~(hugePage - 1);
    ::madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE);  // a hint; ignored when unavailable
    pages.data = reinterpret_cast<std::uint8_t*>(start);
    // munmap takes the mapping's own address and whole length, not the aligned start.
    pages.base = mapping;
    pages.length = length;
    return pages;
}

void releasePages(const Pages& pages) noexcept {
    if (pages.base != nullptr) {
        ::munmap(pages.base, pages.length);
    }
}

#else

// Other POSIX systems: the allocator's blocks.
Pages allocatePages(std::size_t bytes) noexcept {
    Pages pages;
    pages.data = new (std::nothrow) std::uint8_t[bytes];
    pages.base = pages.data;
    pages.length = bytes;
    return pages;
}

void releasePages(const Pages& pages) noexcept {
    delete[] static_cast<std::uint8_t*>(pages.base);
}

#endif

}  // namespace pixmill::platform
