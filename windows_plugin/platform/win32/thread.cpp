/*
 * Runs work on Windows threads held by their handles. start moves the work to the heap; runWork
 * takes it over and destroys it after the run. join waits before closing the handle, detach closes
 * it at once, and both clear _joinable so that it is closed once.
 */
#include "windows_plugin/platform/thread.hpp"

#include <memory>
#include <new>
#include <utility>

#include <process.h>
#include <windows.h>

namespace pixmill::platform {

namespace {

unsigned __stdcall runWork(void* work) {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return 0;
}

HANDLE handleOf(std::uintptr_t handle) noexcept {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

HRESULT Thread::start(std::function<void()> work, Thread& thread) noexcept {
    auto* owned = new (std::nothrow) std::function<void()>(std::move(work));
    if (owned == nullptr) {
        return hr::outOfMemory;
    }
    // _beginthreadex rather than CreateThread: the C runtime sets the thread up for itself.
    const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, runWork, owned, 0, nullptr);
    if (handle == 0) {
        // runWork will not run, so the work is still owned here.
        delete owned;
        return hr::outOfMemory;
    }
    // Joins a thread the target still holds, which can block.
    thread = Thread();
    thread._handle = handle;
    thread._joinable = true;
    return hr::ok;
}

void Thread::join() noexcept {
    if (_joinable) {
        ::WaitForSingleObject(handleOf(_handle), INFINITE);
        ::CloseHandle(handleOf(_handle));
        _joinable = false;
    }
}

void Thread::detach() noexcept {
    // Closing the handle doesn't end the thread; it runs on.
    if (_joinable) {
        ::CloseHandle(handleOf(_handle));
        _joinable = false;
    }
}

}  // namespace pixmill::platform
