#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace platform_channel {

// One thread that runs posted tasks in order: the host's platform thread.
class TaskRunner {
  public:
    using ErrorReporter = std::function<void(std::exception_ptr)>;

    // A task that throws is reported to reportError (when given) and the thread goes on.
    explicit TaskRunner(ErrorReporter reportError = {});
    // Stops the thread (see stop()).
    ~TaskRunner();
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // False once stop() has begun: the task is not run.
    bool post(std::function<void()> task);

    // Runs the task on the thread and waits for it; runs it at once when called on the thread itself.
    // Exceptions of the task reach the caller.
    void runAndWait(const std::function<void()>& task);

    [[nodiscard]] bool runsTasksOnCurrentThread() const noexcept;

    // Refuses new tasks, runs those already posted, then ends the thread. Must not be called from it.
    void stop();

  private:
    void _run();

    ErrorReporter _reportError;
    std::mutex _mutex;
    std::condition_variable _wakeUp;
    std::deque<std::function<void()>> _tasks;
    bool _stopping{false};
    std::thread _thread;
};

}  // namespace platform_channel
