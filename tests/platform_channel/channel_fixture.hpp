#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform_channel/client/binary_messenger_impl.hpp"
#include "platform_channel/client/method_channel.hpp"
#include "platform_channel/client/method_result_functions.hpp"
#include "platform_channel/host/platform_engine.hpp"

namespace platform_channel::test {

// What came back for one call, and how many answers there were in all.
struct Answer {
    enum class Kind { success, error, notImplemented } kind{Kind::notImplemented};
    EncodableValue value;  // the success value, or the error's details
    std::string code;
    std::string message;
    bool onPlatformThread{false};
};

// Collects the answers of calls made through a MethodChannel; each call's answer can be awaited.
class AnswerCollector {
  public:
    explicit AnswerCollector(const PlatformEngine& engine) : _engine(engine) {}

    std::unique_ptr<MethodResult> resultFor(std::size_t call) {
        std::lock_guard lock(_mutex);
        if (_promises.size() <= call) {
            _promises.resize(call + 1);
            _futures.resize(call + 1);
            _answerCounts.resize(call + 1, 0);
        }
        _promises[call] = std::make_shared<std::promise<Answer>>();
        _futures[call] = _promises[call]->get_future().share();
        const auto record = [this, call](Answer answer) {
            answer.onPlatformThread = _engine.runsOnPlatformThread();
            std::shared_ptr<std::promise<Answer>> promise;
            {
                std::lock_guard lock(_mutex);
                if (++_answerCounts[call] > 1) {
                    return;
                }
                promise = _promises[call];
            }
            promise->set_value(std::move(answer));
        };
        return std::make_unique<MethodResultFunctions>(
            [record](const EncodableValue& value) {
                record({Answer::Kind::success, value, {}, {}});
            },
            [record](std::string_view code, std::string_view message, const EncodableValue& details) {
                record({Answer::Kind::error, details, std::string(code), std::string(message)});
            },
            [record] {
                record({Answer::Kind::notImplemented, {}, {}, {}});
            });
    }

    // The answer of a call, waited for (a bounded wait, so that a lost answer fails the test instead of
    // hanging it).
    Answer await(std::size_t call) {
        std::shared_future<Answer> future;
        {
            std::lock_guard lock(_mutex);
            future = _futures.at(call);
        }
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "call " << call << " was never answered";
            return {};
        }
        return future.get();
    }

    int answerCount(std::size_t call) {
        std::lock_guard lock(_mutex);
        return _answerCounts.at(call);
    }

  private:
    const PlatformEngine& _engine;
    std::mutex _mutex;
    std::vector<std::shared_ptr<std::promise<Answer>>> _promises;
    std::vector<std::shared_future<Answer>> _futures;
    std::vector<int> _answerCounts;
};

}  // namespace platform_channel::test
