#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform_channel/client/binary_messenger.hpp"
#include "platform_channel/client/method_result.hpp"
#include "platform_channel/codec/method_call.hpp"
#include "platform_channel/codec/standard_method_codec.hpp"

namespace platform_channel {

// A named channel for method calls over a messenger, with the standard method codec.
class MethodChannel {
  public:
    // Gets each call with the only result that can answer it. The result may be moved to another thread
    // and answered there; a result dropped without an answer answers "no_answer" by itself.
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    // The messenger must outlive the channel.
    MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec);

    [[nodiscard]] const std::string& name() const noexcept { return _name; }

    // Calls a method; the result (when given) gets the answer on the host's platform thread: success, error,
    // or not implemented when nothing on the other side knows the method or listens on the channel.
    void invokeMethod(const std::string& method, EncodableValue arguments,
                      std::unique_ptr<MethodResult> result = nullptr) const;

    // Sets, or with an empty handler clears, the handler of incoming calls. A call that cannot be read is
    // answered with the error "malformed_call"; a call whose handler throws before answering, "no_answer".
    void setMethodCallHandler(MethodCallHandler handler) const;

  private:
    BinaryMessenger* _messenger;
    std::string _name;
    const StandardMethodCodec* _codec;
};

}  // namespace platform_channel
