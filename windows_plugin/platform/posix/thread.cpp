/*
 * Runs work on pthreads. start moves the work to the heap, and runWork owns it from then on. join
 * and detach both clear _joinable, so the handle is given up once.
 */
#include "windows_plugin/platform/thread.hpp"

#include <memory>
#include <new>
#include <utility>

#include <pthread.h>

namespace pixmill::platform {

namespace {

void* runWork(void* work) {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(work));
    (*owned)();
    return nullptr;
}

}  // namespace

HRESULT Thread::start(std::function<void()> work, Thread& thread) noexcept {
    auto* owned = new (std::nothrow) std::function<void()>(std::move(work));
    if (owned == nullptr) {
        return hr::outOfMemory;
    }
    pthread_t handle{};
    if (::pthread_create(&handle, nullptr, runWork, owned) != 0) {
        // No thread took the work over, so it is freed here.
        delete owned;
        return hr::outOfMemory;
    }
    // Joins a thread the target still holds, so start may wait here while the new work already
    // runs.
    thread = Thread();
    thread._handle = static_cast<std::uintptr_t>(handle);
    thread._joinable = true;
    return hr::ok;
}

void Thread::join() noexcept {
    if (_joinable) {
        ::pthread_join(static_cast<pthread_t>(_handle), nullptr);
        _joinable = false;
    }
}

void Thread::detach() noexcept {
    if (_joinable) {
        ::pthread_detach(static_cast<pthread_t>(_handle));
        _joinable = false;
    }
}

}  // namespace pixmill::platform
