#pragma once

#include <string>
#include <string_view>

#include "platform_channel/codec/encodable_value.hpp"

namespace platform_channel {

// The one answer to a method call. Only the first answer counts: a later one is refused (returns false).
// A result is used by one thread at a time (the one that owns it).
class MethodResult {
  public:
    virtual ~MethodResult() = default;
    MethodResult() = default;
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    bool success(const EncodableValue& result = EncodableValue()) {
        return _answerOnce([&] { _success(result); });
    }
    bool error(std::string_view code, std::string_view message = {},
               const EncodableValue& details = EncodableValue()) {
        return _answerOnce([&] { _error(code, message, details); });
    }
    bool notImplemented() {
        return _answerOnce([&] { _notImplemented(); });
    }

    [[nodiscard]] bool answered() const noexcept { return _answered; }

  protected:
    virtual void _success(const EncodableValue& result) = 0;
    virtual void _error(std::string_view code, std::string_view message, const EncodableValue& details) = 0;
    virtual void _notImplemented() = 0;

  private:
    template <typename Answer>
    bool _answerOnce(const Answer& answer) {
        if (_answered) {
            return false;
        }
        _answered = true;
        answer();
        return true;
    }

    bool _answered{false};
};

}  // namespace platform_channel
