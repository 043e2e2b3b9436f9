// The standard method codec, as the plugin and the application decode what the other sends: any bytes as
// a method call and as a reply envelope. A call that decodes must encode to bytes that decode and encode
// to the very same bytes again.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform_channel/codec/standard_method_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& codec = platform_channel::StandardMethodCodec::instance();
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto call = codec.decodeMethodCall(bytes);
        const auto encoded = codec.encodeMethodCall(call);
        if (codec.encodeMethodCall(codec.decodeMethodCall(encoded)) != encoded) {
            std::abort();
        }
    } catch (const std::exception&) {
        // refused as malformed: what a peer sending garbage gets
    }
    try {
        (void)codec.decodeEnvelope(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
