#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform_channel/client/binary_messenger.hpp"
#include "platform_channel/host/platform_host_c_api.h"

namespace platform_channel {

// The messenger of the host as plugins and the application see it, over the host's C interface.
// Replies to incoming messages go through the thread-safe path: under the messenger's lock, sent only
// while the engine is available, dropped without error once it is gone.
class BinaryMessengerImpl final : public BinaryMessenger {
  public:
    // Holds a reference to the messenger for its own life.
    explicit BinaryMessengerImpl(QvMessengerRef messenger);
    // Clears the handlers it set.
    ~BinaryMessengerImpl() override;
    BinaryMessengerImpl(const BinaryMessengerImpl&) = delete;
    BinaryMessengerImpl& operator=(const BinaryMessengerImpl&) = delete;

    void send(const std::string& channel, const std::uint8_t* message, std::size_t size,
              BinaryReply reply) const override;
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  private:
    QvMessengerRef _messenger;
    std::map<std::string, std::unique_ptr<BinaryMessageHandler>> _handlers;
};

}  // namespace platform_channel
