#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// Bytes per pixel of every raster in the imaging code: red, green, blue.
inline constexpr int rasterChannels = 3;

// An RGB image that owns its pixels: rows top to bottom, no padding between rows.
struct RasterImage {
    int width{0};
    int height{0};
    std::vector<std::uint8_t> pixels;
};

// Read-only access to RGB pixels held elsewhere, in the same layout as RasterImage.
struct RasterView {
    const std::uint8_t* pixels{nullptr};
    int width{0};
    int height{0};

    [[nodiscard]] std::size_t stride() const { return static_cast<std::size_t>(width) * rasterChannels; }
};

inline RasterView viewOf(const RasterImage& image) {
    return {image.pixels.data(), image.width, image.height};
}

}  // namespace quorvel
