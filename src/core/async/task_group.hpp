#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quorvel {

// The tasks that one owner has posted (to the work pool, or to any executor), so that it can stop them and
// wait for them before what they use goes away: the request handlers of one run of the server, the steps
// of one regeneration run, a test's own tasks.
//
// - add() makes a task a member of the group. A member is pending from then until it has run, or has been
//   dropped without running (a closing pool, a stop), and running while its task runs.
// - stop() requests the group's stop token: from then on no member starts. Posted with stopToken() (see
//   WorkPool::post), a member still queued is dropped by the pool; a member that runs can watch the token.
// - waitUntilNoneRuns() returns once no member runs: after stop(), nothing of the group runs any more.
//   waitUntilDone() returns once no member is pending: every task added has run or been dropped.
//
// Safe from any thread. Members hold the group's state: a group may go before its members. Its destruction
// stops it: a member whose owner has gone never starts.
class TaskGroup {
  public:
    TaskGroup() : _state(std::make_shared<State>()) {}
    ~TaskGroup() {
        if (_state) {
            stop();
        }
    }
    TaskGroup(TaskGroup&&) noexcept = default;
    TaskGroup& operator=(TaskGroup&& other) noexcept {
        if (this != &other) {
            if (_state) {
                stop();
            }
            _state = std::move(other._state);
        }
        return *this;
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // The task as a member of the group, to hand to an executor.
    [[nodiscard]] std::function<void()> add(std::function<void()> task) {
        auto member = std::make_shared<Member>(_state, std::move(task));
        return [member = std::move(member)] {
            member->run();
        };
    }

    [[nodiscard]] std::stop_token stopToken() const noexcept { return _state->stop.get_token(); }

    void stop() {
        {
            std::lock_guard lock(_state->mutex);
            _state->stopped = true;
        }
        _state->stop.request_stop();
    }

    [[nodiscard]] bool isStopped() const noexcept { return _state->stop.stop_requested(); }

    // False when members still ran once the timeout had passed.
    bool waitUntilNoneRuns(std::chrono::milliseconds timeout) {
        std::unique_lock lock(_state->mutex);
        return _state->changed.wait_for(lock, timeout, [this] { return _state->running == 0; });
    }
    void waitUntilNoneRuns() {
        std::unique_lock lock(_state->mutex);
        _state->changed.wait(lock, [this] { return _state->running == 0; });
    }
    void waitUntilDone() {
        std::unique_lock lock(_state->mutex);
        _state->changed.wait(lock, [this] { return _state->pending == 0; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t pending{0};
        std::size_t running{0};
        bool stopped{false};  // under mutex, so that no member starts once stop() has returned
        std::stop_source stop;

        void update(std::size_t& count, bool up) {
            std::lock_guard lock(mutex);
            count = up ? count + 1 : count - 1;
            if (count == 0) {
                changed.notify_all();
            }
        }
    };

    // Shared by the copies of the callable an executor may make; pending until the last copy goes.
    class Member {
      public:
        Member(std::shared_ptr<State> state, std::function<void()> task)
            : _state(std::move(state)), _task(std::move(task)) {
            _state->update(_state->pending, true);
        }
        ~Member() { _state->update(_state->pending, false); }
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

        void run() {
            {
                std::lock_guard lock(_state->mutex);
                if (_state->stopped) {
                    return;
                }
                ++_state->running;
            }
            const Leave leave{*_state};
            _task();
        }

      private:
        struct Leave {
            State& state;
            ~Leave() { state.update(state.running, false); }
        };

        const std::shared_ptr<State> _state;
        const std::function<void()> _task;
    };

    std::shared_ptr<State> _state;
};

}  // namespace quorvel
