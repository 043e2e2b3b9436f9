#pragma once

#include <cstddef>
#include <cstdint>

namespace pixmill::platform {

// A block of memory pages straight from the system (posix/memory.cpp, win32/memory.cpp).
struct Pages {
    std::uint8_t* data{nullptr};  // null when the system gave none
    void* base{nullptr};          // what to give back
    std::size_t length{0};
};

// At least bytes bytes, aligned for transparent huge pages where the system has them (a fresh 10 MB
// bitmap then costs a handful of page faults instead of thousands).
Pages allocatePages(std::size_t bytes) noexcept;
void releasePages(const Pages& pages) noexcept;

}  // namespace pixmill::platform
