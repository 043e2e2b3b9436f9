// The EXIF reader over any bytes (a photo's metadata comes from the devices): it never throws, never
// reads outside the bytes, and keys every tag it keeps, whatever the damage.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging_basics/exif/exif_tags.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const imaging_basics::ExifTags tags = imaging_basics::readExifTags(std::span(data, size));
    for (const auto& [key, tag] : tags) {
        if (key.empty()) {
            std::abort();
        }
    }
    return 0;
}
