/*
 * Adapts up to three callbacks to MethodResult, so that a caller of invokeMethod needs no subclass
 * of its own. The base's success, error and notImplemented let the first answer through and refuse
 * later ones, so at most one of the functions runs, and at most once.
 */
#pragma once

#include <functional>
#include <utility>

#include "platform_channel/client/method_result.hpp"

namespace platform_channel {

// A MethodResult made of three functions; a missing function ignores that answer.
class MethodResultFunctions final : public MethodResult {
  public:
    using OnSuccess = std::function<void(const EncodableValue& result)>;
    using OnError =
        std::function<void(std::string_view code, std::string_view message, const EncodableValue& details)>;
    using OnNotImplemented = std::function<void()>;

    MethodResultFunctions(OnSuccess onSuccess, OnError onError, OnNotImplemented onNotImplemented)
        : _onSuccess(std::move(onSuccess))
        , _onError(std::move(onError))
        , _onNotImplemented(std::move(onNotImplemented)) {}

  protected:
    void _success(const EncodableValue& result) override {
        // Calling an empty std::function throws std::bad_function_call, so it is tested first; the
        // ignored answer still counts as given.
        if (_onSuccess) {
            _onSuccess(result);
        }
    }
    void _error(std::string_view code, std::string_view message, const EncodableValue& details) override {
        if (_onError) {
            _onError(code, message, details);
        }
    }
    void _notImplemented() override {
        if (_onNotImplemented) {
            _onNotImplemented();
        }
    }

  private:
    OnSuccess _onSuccess;
    OnError _onError;
    OnNotImplemented _onNotImplemented;
};

}  // namespace platform_channel
