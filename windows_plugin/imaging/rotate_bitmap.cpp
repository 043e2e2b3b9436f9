#include "windows_plugin/imaging/rotate_bitmap.hpp"

#include <algorithm>
#include <cstring>

namespace pixmill::imaging {

namespace {

// Quarter turns move pixels across rows, so they go tile by tile to stay within the cache.
constexpr std::uint32_t tile = 64;

template <std::uint32_t Channels>
void quarterTurn(const Plane& in, const Plane& out, bool clockwise) {
    const std::uint32_t inWidth = in.width;
    const std::uint32_t inHeight = in.height;
    for (std::uint32_t y0 = 0; y0 < inHeight; y0 += tile) {
        const std::uint32_t y1 = std::min(y0 + tile, inHeight);
        for (std::uint32_t x0 = 0; x0 < inWidth; x0 += tile) {
            const std::uint32_t x1 = std::min(x0 + tile, inWidth);
            for (std::uint32_t y = y0; y < y1; ++y) {
                const std::uint8_t* source = in.row(y) + std::size_t{x0} * Channels;
                // Clockwise, input (x, y) lands at (inHeight - 1 - y, x); counter-clockwise at
                // (y, inWidth - 1 - x).
                const std::uint32_t outX = clockwise ? inHeight - 1 - y : y;
                for (std::uint32_t x = x0; x < x1; ++x, source += Channels) {
                    const std::uint32_t outY = clockwise ? x : inWidth - 1 - x;
                    std::memcpy(out.row(outY) + std::size_t{outX} * Channels, source, Channels);
                }
            }
        }
    }
}

template <std::uint32_t Channels>
void halfTurn(const Plane& in, const Plane& out) {
    const std::uint32_t width = in.width;
    for (std::uint32_t y = 0; y < in.height; ++y) {
        const std::uint8_t* source = in.row(y);
        std::uint8_t* target = out.row(in.height - 1 - y) + std::size_t{width - 1} * Channels;
        for (std::uint32_t x = 0; x < width; ++x, source += Channels, target -= Channels) {
            std::memcpy(target, source, Channels);
        }
    }
}

template <std::uint32_t Channels>
void turn(const Plane& in, const Plane& out, BitmapTransform transform) {
    if (transform == BitmapTransform::rotate180) {
        halfTurn<Channels>(in, out);
    } else {
        quarterTurn<Channels>(in, out, transform == BitmapTransform::rotate90);
    }
}

}  // namespace

HRESULT rotateBitmap(const std::shared_ptr<const Bitmap>& source, BitmapTransform transform,
                     std::shared_ptr<const Bitmap>& rotated) {
    if (transform == BitmapTransform::rotate0) {
        rotated = source;
        return hr::ok;
    }
    const bool quarter = transform != BitmapTransform::rotate180;
    std::shared_ptr<Bitmap> out;
    const HRESULT result =
        Bitmap::create(quarter ? source->height() : source->width(),
                       quarter ? source->width() : source->height(), source->format(), out);
    if (failed(result)) {
        return result;
    }
    // Planes turn one by one; the chroma planes of YCbCr keep matching the turned luma plane.
    for (std::uint32_t i = 0; i < source->planeCount(); ++i) {
        if (source->plane(i).channels == 3) {
            turn<3>(source->plane(i), out->plane(i), transform);
        } else {
            turn<1>(source->plane(i), out->plane(i), transform);
        }
    }
    out->completeLumaPadding();
    rotated = std::move(out);
    return hr::ok;
}

}  // namespace pixmill::imaging
