/*
 * Lays out the planes of an image in one buffer and hands out views of them. create() works out
 * the stride and rows of each plane, checks the total and allocates once; completeLumaPadding()
 * and band() then rely on that layout. Bands point into the buffer without owning it, so the
 * bitmap must outlive them.
 */
#include "windows_plugin/imaging/bitmap.hpp"

#include <cstring>
#include <new>

namespace pixmill::imaging {

HRESULT Bitmap::create(std::uint32_t width, std::uint32_t height, PixelFormat format,
                       std::shared_ptr<Bitmap>& bitmap, std::uint32_t alignment) {
    // The bounds on width and height also keep the 64-bit sums below from overflowing: with both
    // at most 2^30, even three full planes stay under 2^62 bytes.
    if (width == 0 || height == 0 || width > maxBytes || height > maxBytes || alignment == 0 ||
        alignment > 64) {
        return hr::imageSizeOutOfRange;
    }
    std::shared_ptr<Bitmap> made(new (std::nothrow) Bitmap());
    if (!made) {
        return hr::outOfMemory;
    }
    made->_width = width;
    made->_height = height;
    made->_format = format;
    // Each plane: its size, its bytes per row and the rows it holds (sizes in 64 bits, so that nothing
    // overflows before the limit check).
    struct Layout {
        std::uint32_t width, height, channels;
        std::uint64_t stride, rows;
    };
    // Rounds up to a whole multiple: 21 pixels at alignment 8 give (21 + 7) / 8 * 8 = 24.
    const auto aligned = [alignment](std::uint64_t pixels) {
        return (pixels + alignment - 1) / alignment * alignment;
    };
    Layout layouts[3];
    switch (format) {
        case PixelFormat::bgr24:
            layouts[0] = {width, height, 3, aligned(width) * 3, height};
            break;
        case PixelFormat::gray8:
            layouts[0] = {width, height, 1, aligned(width), height};
            break;
        // Luma gets twice the stride and rows of the rounded-up chroma, which makes room for the
        // spare column and row. A 5 by 3 image at alignment 1 has 3 by 2 chroma and 6 by 4 bytes
        // of luma, though the luma plane still reports 5 by 3.
        case PixelFormat::ycbcr420: {
            const std::uint32_t chromaWidth = width / 2 + width % 2;
            const std::uint32_t chromaHeight = height / 2 + height % 2;
            layouts[0] = {width, height, 1, aligned(chromaWidth) * 2, std::uint64_t{chromaHeight} * 2};
            layouts[1] = layouts[2] = {chromaWidth, chromaHeight, 1, aligned(chromaWidth), chromaHeight};
            break;
        }
        case PixelFormat::ycbcr444:
            layouts[0] = layouts[1] = layouts[2] = {width, height, 1, aligned(width), height};
            break;
    }
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < made->planeCount(); ++i) {
        total += layouts[i].stride * layouts[i].rows + padding;
    }
    if (total > maxBytes) {
        return hr::imageSizeOutOfRange;
    }
    made->_buffer = LargeBuffer::allocate(static_cast<std::size_t>(total));
    if (!made->_buffer) {
        return hr::outOfMemory;
    }
    std::uint8_t* next = made->_buffer.data();
    for (std::uint32_t i = 0; i < made->planeCount(); ++i) {
        const Layout& layout = layouts[i];
        made->_planes[i] = Plane{next, static_cast<std::size_t>(layout.stride), layout.width, layout.height,
                                 layout.channels};
        next += layout.stride * layout.rows + padding;
    }
    // Set only on success; a failed call leaves the caller's pointer as it was.
    bitmap = std::move(made);
    return hr::ok;
}

void Bitmap::completeLumaPadding() noexcept {
    if (_format != PixelFormat::ycbcr420) {
        return;
    }
    const Plane& luma = _planes[0];
    if (luma.width % 2 != 0) {
        for (std::uint32_t y = 0; y < luma.height; ++y) {
            luma.row(y)[luma.width] = luma.row(y)[luma.width - 1];
        }
    }
    // Done after the column, so that the copied row brings its spare pixel along and the corner is
    // filled too.
    if (luma.height % 2 != 0) {
        std::memcpy(luma.row(luma.height), luma.row(luma.height - 1), luma.stride);
    }
}

Band Bitmap::band(std::uint32_t firstRow, std::uint32_t rowCount) const noexcept {
    Band band{firstRow, rowCount, {}};
    for (std::uint32_t i = 0; i < planeCount(); ++i) {
        const bool chroma = i > 0 && _format == PixelFormat::ycbcr420;  // half the rows
        const std::uint32_t first = chroma ? firstRow / 2 : firstRow;
        // The end is rounded up so that an odd last row keeps its chroma: rows 16 to 20 take (16 +
        // 5 + 1) / 2 - 8 = 3 chroma rows, 8 to 10.
        const std::uint32_t rows = chroma ? (firstRow + rowCount + 1) / 2 - first : rowCount;
        band.planes[i] = _planes[i];
        band.planes[i].data = _planes[i].row(first);
        band.planes[i].height = rows;
    }
    return band;
}

}  // namespace pixmill::imaging
