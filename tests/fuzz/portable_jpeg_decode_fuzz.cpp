// The in-process resizer's JPEG decoding over any bytes: a JPEG is decoded (shown upright), or refused
// with an exception, never a crash.

#include <cstdint>
#include <exception>
#include <string_view>

#include "src/features/image_processing/data/imaging/jpeg_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto decoded =
            quorvel::JpegDecoder::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)decoded;
    } catch (const std::exception&) {
    }
    return 0;
}
