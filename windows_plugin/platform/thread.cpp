#include "windows_plugin/platform/thread.hpp"

#include <utility>

namespace pixmill::platform {

// What both systems share; start, join and detach are in posix/ and win32/.

Thread::~Thread() {
    join();
}

Thread::Thread(Thread&& other) noexcept
    : _handle(std::exchange(other._handle, 0)), _joinable(std::exchange(other._joinable, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        join();
        _handle = std::exchange(other._handle, 0);
        _joinable = std::exchange(other._joinable, false);
    }
    return *this;
}

}  // namespace pixmill::platform
