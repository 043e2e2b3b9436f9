// The EXIF reader over any bytes (a photo's metadata comes from the devices): it never throws, whatever
// the damage.

#include <cstdint>
#include <string_view>

#include "src/core/exif/exif_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quorvel::ExifReader::readFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
