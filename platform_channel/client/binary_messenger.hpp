#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform_channel {

// The answer to a message: the reply's bytes, or null (size 0) when nothing answered it.
using BinaryReply = std::function<void(const std::uint8_t* reply, std::size_t size)>;

// A message that arrived on a channel, with the one way to answer it. The reply may be called from any
// thread; only its first call counts.
using BinaryMessageHandler =
    std::function<void(const std::uint8_t* message, std::size_t size, const BinaryReply& reply)>;

// Sends messages on named channels and receives those for the channels it handles.
class BinaryMessenger {
  public:
    virtual ~BinaryMessenger() = default;

    // Sends a message; the reply (when given) is called exactly once, on the host's platform thread.
    // Thread-safe.
    virtual void send(const std::string& channel, const std::uint8_t* message, std::size_t size,
                      BinaryReply reply) const = 0;

    // Sets or, with an empty handler, clears the handler of a channel. Call on the platform thread.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace platform_channel
