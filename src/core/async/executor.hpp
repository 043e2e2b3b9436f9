#pragma once

#include <functional>

namespace quorvel {

// Where a callback runs: an executor takes a task and runs it now or later, on a thread of its choosing
// (inline on the caller's thread, a work pool, the GUI thread's event loop). Tasks given to one executor
// must run in the order given.
using Executor = std::function<void(std::function<void()>)>;

// Runs every task at once, on the calling thread: for plain C++ code and tests.
inline Executor inlineExecutor() {
    return [](std::function<void()> task) { task(); };
}

}  // namespace quorvel
