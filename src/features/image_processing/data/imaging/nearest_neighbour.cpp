#include "src/features/image_processing/data/imaging/nearest_neighbour.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quorvel {

RasterImage resampleNearest(const OrientedView& source, int width, int height) {
    if (width < 1 || height < 1 || source.width() < 1 || source.height() < 1) {
        throw std::invalid_argument("resampleNearest: empty image");
    }
    // The orientation maps shown coordinates to stored ones by an affine function, so the stored offset
    // of (x, y) is the offset of column x plus the offset of row y: both are computed once.
    const std::size_t origin = source.storedOffset(0, 0);
    std::vector<std::size_t> columnOffsets(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const auto sourceX = static_cast<int>(static_cast<std::int64_t>(x) * source.width() / width);
        columnOffsets[static_cast<std::size_t>(x)] = source.storedOffset(sourceX, 0);
    }
    RasterImage result{width, height, {}};
    result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rasterChannels);
    const std::uint8_t* stored = source.stored().pixels;
    std::uint8_t* out = result.pixels.data();
    for (int y = 0; y < height; ++y) {
        const auto sourceY = static_cast<int>(static_cast<std::int64_t>(y) * source.height() / height);
        // Row offsets may be below the origin (mirrored rows): wrap-around arithmetic on size_t adds up.
        const std::size_t rowOffset = source.storedOffset(0, sourceY) - origin;
        for (const std::size_t columnOffset : columnOffsets) {
            std::memcpy(out, stored + columnOffset + rowOffset, rasterChannels);
            out += rasterChannels;
        }
    }
    return result;
}

}  // namespace quorvel
