#pragma once

#include <stdexcept>
#include <string>

#include "platform_channel/codec/encodable_value.hpp"

namespace platform_channel {

// The other side answered a method call with an error.
class PlatformChannelException : public std::runtime_error {
  public:
    PlatformChannelException(std::string code, std::string message, EncodableValue details)
        : std::runtime_error("PlatformChannelException(" + code + ", " + message + ", " + toText(details) +
                             ")")
        , _code(std::move(code))
        , _message(std::move(message))
        , _details(std::move(details)) {}

    [[nodiscard]] const std::string& code() const noexcept { return _code; }
    [[nodiscard]] const std::string& message() const noexcept { return _message; }
    [[nodiscard]] const EncodableValue& details() const noexcept { return _details; }

  private:
    std::string _code;
    std::string _message;
    EncodableValue _details;
};

// Nothing answered a method call: no plugin listens on the channel, or it does not know the method.
class MissingPluginException : public std::runtime_error {
  public:
    MissingPluginException(const std::string& method, const std::string& channel)
        : std::runtime_error("MissingPluginException(No implementation found for method " + method +
                             " on channel " + channel + ")") {}
};

}  // namespace platform_channel
