#include "windows_plugin/platform/memory.hpp"

#include <windows.h>

namespace pixmill::platform {

Pages allocatePages(std::size_t bytes) noexcept {
    // Committed pages, zero-filled when first touched; large pages would need a privilege users lack.
    Pages pages;
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block != nullptr) {
        pages.data = static_cast<std::uint8_t*>(block);
        pages.base = block;
        pages.length = bytes;
    }
    return pages;
}

void releasePages(const Pages& pages) noexcept {
    if (pages.base != nullptr) {
        ::VirtualFree(pages.base, 0, MEM_RELEASE);
    }
}

}  // namespace pixmill::platform
