#pragma once

#include <string>
#include <utility>

#include "platform_channel/codec/encodable_value.hpp"

namespace platform_channel {

// One call on a method channel: the method's name and its arguments (none when there are none).
class MethodCall {
  public:
    MethodCall(std::string methodName, EncodableValue arguments)
        : _methodName(std::move(methodName)), _arguments(std::move(arguments)) {}

    [[nodiscard]] const std::string& methodName() const noexcept { return _methodName; }
    [[nodiscard]] const EncodableValue& arguments() const noexcept { return _arguments; }

  private:
    std::string _methodName;
    EncodableValue _arguments;
};

}  // namespace platform_channel
