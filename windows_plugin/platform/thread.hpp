#pragma once

#include <cstdint>
#include <functional>

#include "windows_plugin/hresult.hpp"

namespace pixmill::platform {

// A thread of the system (posix/thread.cpp, win32/thread.cpp). Joined or detached before it goes; one
// still joinable then is joined.
class Thread {
  public:
    Thread() = default;
    ~Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs work on a new thread (an exception leaving work ends the process); hr::outOfMemory when the
    // system starts none.
    static HRESULT start(std::function<void()> work, Thread& thread) noexcept;

    [[nodiscard]] bool joinable() const noexcept { return _joinable; }
    void join() noexcept;
    void detach() noexcept;

  private:
    std::uintptr_t _handle{0};  // a pthread_t, or a Windows HANDLE
    bool _joinable{false};
};

}  // namespace pixmill::platform
