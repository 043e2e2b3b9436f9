#include "platform_channel/client/binary_messenger_impl.hpp"

#include <memory>

namespace platform_channel {

namespace {

// A reference to the messenger that lives as long as the last reply that may still use it.
class MessengerReference {
  public:
    explicit MessengerReference(QvMessengerRef messenger) : _messenger(QvMessengerAddRef(messenger)) {}
    ~MessengerReference() { QvMessengerRelease(_messenger); }
    MessengerReference(const MessengerReference&) = delete;
    MessengerReference& operator=(const MessengerReference&) = delete;

    // The thread-safe reply path.
    bool respond(const QvMessageResponseHandle* handle, const std::uint8_t* data, std::size_t size) const {
        QvMessengerLock(_messenger);
        bool sent = false;
        if (QvMessengerIsAvailable(_messenger)) {
            sent = QvMessengerSendResponse(_messenger, handle, data, size);
        }
        QvMessengerUnlock(_messenger);
        return sent;
    }

  private:
    QvMessengerRef _messenger;
};

void onMessage(QvMessengerRef messenger, const QvPlatformMessage* message, void* userData) {
    const auto* handler = static_cast<const BinaryMessageHandler*>(userData);
    auto reference = std::make_shared<MessengerReference>(messenger);
    const QvMessageResponseHandle* handle = message->response_handle;
    BinaryReply reply = [reference, handle](const std::uint8_t* data, std::size_t size) {
        reference->respond(handle, data, size);
    };
    try {
        (*handler)(message->message, message->message_size, reply);
    } catch (...) {
        reply(nullptr, 0);  // nothing may cross the C boundary; the call still gets an answer
    }
}

void onReply(const std::uint8_t* data, std::size_t size, void* userData) {
    std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(userData));
    try {
        (*reply)(data, size);
    } catch (...) {
        // The reply belongs to the sender, which must not throw across the host.
    }
}

}  // namespace

BinaryMessengerImpl::BinaryMessengerImpl(QvMessengerRef messenger)
    : _messenger(QvMessengerAddRef(messenger)) {}

BinaryMessengerImpl::~BinaryMessengerImpl() {
    for (const auto& [channel, handler] : _handlers) {
        QvMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
    }
    QvMessengerRelease(_messenger);
}

void BinaryMessengerImpl::send(const std::string& channel, const std::uint8_t* message, std::size_t size,
                               BinaryReply reply) const {
    if (!reply) {
        QvMessengerSend(_messenger, channel.c_str(), message, size, nullptr, nullptr);
        return;
    }
    auto owned = std::make_unique<BinaryReply>(std::move(reply));
    if (QvMessengerSend(_messenger, channel.c_str(), message, size, onReply, owned.get())) {
        owned.release();  // onReply takes it back
    } else {
        (*owned)(nullptr, 0);  // the engine is gone: nothing will answer
    }
}

void BinaryMessengerImpl::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
    if (!handler) {
        QvMessengerSetCallback(_messenger, channel.c_str(), nullptr, nullptr);
        _handlers.erase(channel);
        return;
    }
    auto owned = std::make_unique<BinaryMessageHandler>(std::move(handler));
    QvMessengerSetCallback(_messenger, channel.c_str(), onMessage, owned.get());
    _handlers[channel] = std::move(owned);  // after the switch, so the old one is never called once gone
}

}  // namespace platform_channel
