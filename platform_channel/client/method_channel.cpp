/*
 * Turns method calls into binary messages and back, in both directions. An outgoing call is
 * encoded and sent by the messenger, and its reply is decoded into one answer on the caller's
 * result. An incoming message is decoded and passed to the handler with a ReplyMethodResult, which
 * encodes the answer and sends it through the message's reply. The callbacks hold the codec by
 * plain pointer, so it must outlive them and not just the channel.
 */
#include "platform_channel/client/method_channel.hpp"

#include <optional>

#include "platform_channel/codec/codec_error.hpp"

namespace platform_channel {

namespace {

// The result handed to a handler: encodes its answer and sends it through the reply.
class ReplyMethodResult final : public MethodResult {
  public:
    ReplyMethodResult(BinaryReply reply, const StandardMethodCodec* codec)
        : _reply(std::move(reply)), _codec(codec) {}
    // The fallback answer is given here and not in the base destructor, because by then the
    // overridden _error and the reply would be gone.
    ~ReplyMethodResult() override {
        try {
            if (!answered()) {
                error("no_answer", "The call was dropped without an answer");
            }
        } catch (...) {
            // Out of memory while answering: the host answers the call at its shutdown at the latest.
        }
    }

  protected:
    void _success(const EncodableValue& result) override { _send(_codec->encodeSuccessEnvelope(result)); }
    void _error(std::string_view code, std::string_view message, const EncodableValue& details) override {
        _send(_codec->encodeErrorEnvelope(code, message, details));
    }
    // An empty reply stands for not implemented; invokeMethod reads size 0 the same way.
    void _notImplemented() override { _reply(nullptr, 0); }

  private:
    void _send(const std::vector<std::uint8_t>& envelope) { _reply(envelope.data(), envelope.size()); }

    BinaryReply _reply;
    const StandardMethodCodec* _codec;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec)
    : _messenger(messenger), _name(std::move(name)), _codec(codec) {}

void MethodChannel::invokeMethod(const std::string& method, EncodableValue arguments,
                                 std::unique_ptr<MethodResult> result) const {
    const auto message = _codec->encodeMethodCall(MethodCall(method, std::move(arguments)));
    if (!result) {
        _messenger->send(_name, message.data(), message.size(), nullptr);
        return;
    }
    // std::function needs a copyable callable, so the move-only result is held by a shared_ptr.
    std::shared_ptr<MethodResult> shared(std::move(result));
    const StandardMethodCodec* codec = _codec;
    _messenger->send(_name, message.data(), message.size(),
                     [shared, codec](const std::uint8_t* reply, std::size_t size) {
                         // Tested before decoding, since an empty reply holds no envelope to read.
                         if (size == 0) {
                             shared->notImplemented();
                             return;
                         }
                         MethodResponse response;
                         // Only the decoding is inside the try, so a CodecError thrown by the
                         // result's own code is not taken for a malformed reply.
                         try {
                             response = codec->decodeEnvelope({reply, size});
                         } catch (const CodecError& error) {
                             shared->error("malformed_reply", error.what());
                             return;
                         }
                         if (auto* error = std::get_if<MethodError>(&response)) {
                             shared->error(error->code, error->message, error->details);
                         } else {
                             shared->success(std::get<EncodableValue>(response));
                         }
                     });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        _messenger->setMessageHandler(_name, nullptr);
        return;
    }
    const StandardMethodCodec* codec = _codec;
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler), codec](const std::uint8_t* message, std::size_t size,
                                                     const BinaryReply& reply) {
            // Made before decoding, so that a message that cannot be read still has a result to
            // answer it with.
            auto result = std::make_unique<ReplyMethodResult>(reply, codec);
            std::optional<MethodCall> call;
            try {
                call.emplace(codec->decodeMethodCall({message, size}));
            } catch (const CodecError& error) {
                result->error("malformed_call", error.what());
                return;
            }
            // An exception from the handler leaves the result unanswered, and a dropped result answers
            // "no_answer" by itself; nothing may escape towards the host.
            try {
                // The handler may keep the result and answer later, so nothing here may use it
                // after the move.
                handler(*call, std::move(result));
            } catch (...) {
            }
        });
}

}  // namespace platform_channel
