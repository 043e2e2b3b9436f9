#include "windows_plugin/imaging/rotate_bitmap.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Quarter turns of 1-byte planes, 8 by 8 pixels at a time: eight rows are loaded, transposed in registers
// and stored as eight rows of the output. Clockwise, the rows are taken bottom up. The edges that do not
// fill a block go pixel by pixel.
void quarterTurnBytes(const Plane& in, const Plane& out, bool clockwise) {
    const std::uint32_t width = in.width;
    const std::uint32_t height = in.height;
    const std::uint32_t fullWidth = width & ~7u;
    const std::uint32_t fullHeight = height & ~7u;
    for (std::uint32_t y0 = 0; y0 < fullHeight; y0 += 8) {
        for (std::uint32_t x0 = 0; x0 < fullWidth; x0 += 8) {
            __m128i rows[8];
            for (std::uint32_t k = 0; k < 8; ++k) {
                const std::uint32_t y = clockwise ? y0 + 7 - k : y0 + k;
                rows[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.row(y) + x0));
            }
            const __m128i a = _mm_unpacklo_epi8(rows[0], rows[1]);
            const __m128i b = _mm_unpacklo_epi8(rows[2], rows[3]);
            const __m128i c = _mm_unpacklo_epi8(rows[4], rows[5]);
            const __m128i d = _mm_unpacklo_epi8(rows[6], rows[7]);
            const __m128i e = _mm_unpacklo_epi16(a, b);
            const __m128i f = _mm_unpackhi_epi16(a, b);
            const __m128i g = _mm_unpacklo_epi16(c, d);
            const __m128i h = _mm_unpackhi_epi16(c, d);
            const __m128i columns[4] = {_mm_unpacklo_epi32(e, g), _mm_unpackhi_epi32(e, g),
                                        _mm_unpacklo_epi32(f, h),
                                        _mm_unpackhi_epi32(f, h)};  // two input columns each
            const std::uint32_t outX = clockwise ? height - 8 - y0 : y0;
            for (std::uint32_t j = 0; j < 8; ++j) {
                const std::uint32_t outY = clockwise ? x0 + j : width - 1 - x0 - j;
                const __m128i pair = columns[j / 2];
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out.row(outY) + outX),
                                 j % 2 == 0 ? pair : _mm_unpackhi_epi64(pair, pair));
            }
        }
    }
    const auto turnPixel = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t outX = clockwise ? height - 1 - y : y;
        const std::uint32_t outY = clockwise ? x : width - 1 - x;
        out.row(outY)[outX] = in.row(y)[x];
    };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = y < fullHeight ? fullWidth : 0; x < width; ++x) {
            turnPixel(x, y);
        }
    }
}

// A half turn of a 1-byte plane: each row reversed 16 bytes at a time (dwords, then words, then bytes).
void halfTurnBytes(const Plane& in, const Plane& out) {
    const std::uint32_t width = in.width;
    for (std::uint32_t y = 0; y < in.height; ++y) {
        const std::uint8_t* source = in.row(y);
        std::uint8_t* target = out.row(in.height - 1 - y);
        std::uint32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            v = _mm_shuffle_epi32(v, 0x1B);
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + width - 16 - x), v);
        }
        for (; x < width; ++x) {
            target[width - 1 - x] = source[x];
        }
    }
}
#endif

template <std::uint32_t Channels>
void turn(const Plane& in, const Plane& out, BitmapTransform transform) {
#if defined(__SSE2__)
    if constexpr (Channels == 1) {
        if (transform == BitmapTransform::rotate180) {
            halfTurnBytes(in, out);
        } else {
            quarterTurnBytes(in, out, transform == BitmapTransform::rotate90);
        }
        return;
    }
#endif
    if (transform == BitmapTransform::rotate180) {
        halfTurn<Channels>(in, out);
    } else {
        quarterTurn<Channels>(in, out, transform == BitmapTransform::rotate90);
    }
}

}  // namespace

void rotateBandInto(const Band& band, std::uint32_t sourceHeight, BitmapTransform transform,
                    const Bitmap& turned) noexcept {
    if (transform == BitmapTransform::rotate0) {
        copyBand(band, turned);
        return;
    }
    // Planes turn one by one; the chroma planes of YCbCr keep matching the turned luma plane.
    for (std::uint32_t i = 0; i < turned.planeCount(); ++i) {
        const Plane& in = band.planes[i];
        const bool chroma = turned.format() == PixelFormat::ycbcr420 && i > 0;
        const std::uint32_t first = chroma ? band.firstRow / 2 : band.firstRow;
        const std::uint32_t height = chroma ? (sourceHeight + 1) / 2 : sourceHeight;
        // Where the band's rows land: columns of the turned plane for quarter turns, rows for a half turn.
        Plane out = turned.plane(i);
        switch (transform) {
            case BitmapTransform::rotate90:  // row y goes to column height - 1 - y
                out.data += std::size_t{height - first - in.height} * in.channels;
                out.width = in.height;
                break;
            case BitmapTransform::rotate270:  // row y goes to column y
                out.data += std::size_t{first} * in.channels;
                out.width = in.height;
                break;
            default:  // row y goes to row height - 1 - y
                out.data = out.row(height - first - in.height);
                out.height = in.height;
                break;
        }
        if (in.channels == 3) {
            turn<3>(in, out, transform);
        } else {
            turn<1>(in, out, transform);
        }
    }
}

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
    rotateBandInto(source->band(0, source->height()), source->height(), transform, *out);
    out->completeLumaPadding();
    rotated = std::move(out);
    return hr::ok;
}

}  // namespace pixmill::imaging
