#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/large_buffer.hpp"

namespace pixmill::imaging {

// Pixel layouts the layer works with.
enum class PixelFormat {
    bgr24,     // 24 bits per pixel: blue, green, red
    gray8,     // 8 bits per pixel
    ycbcr420,  // YCbCr as JPEG stores it: a luma plane and two chroma planes of half width and height;
               // only ever a stand-in for bgr24 (see RenderRequest::acceptsYcbcr420)
    ycbcr444,  // YCbCr in three planes of the same size, as a JPEG decoder gives 4:2:0 colour at a reduced
               // DCT scale; only ever a stand-in for bgr24 on the way to a resize into ycbcr420
};

// Whether the format has YCbCr planes.
[[nodiscard]] constexpr bool isPlanar(PixelFormat format) noexcept {
    return format == PixelFormat::ycbcr420 || format == PixelFormat::ycbcr444;
}

// One plane of a bitmap: rows of width pixels of `channels` bytes each.
struct Plane {
    std::uint8_t* data{nullptr};
    std::size_t stride{0};  // bytes from one row to the next
    std::uint32_t width{0};
    std::uint32_t height{0};
    std::uint32_t channels{1};

    [[nodiscard]] std::uint8_t* row(std::uint32_t y) const noexcept { return data + y * stride; }
    [[nodiscard]] std::size_t rowBytes() const noexcept { return std::size_t{width} * channels; }
};

// Some rows of an image, top to bottom: rows firstRow to firstRow + rowCount - 1, each plane holding its
// part of them (for ycbcr420, bands start at an even row and the chroma planes hold rows firstRow / 2 to
// (firstRow + rowCount + 1) / 2 - 1). The planes' heights are the rows of each plane in the band.
struct Band {
    std::uint32_t firstRow{0};
    std::uint32_t rowCount{0};
    Plane planes[3];
};

// Pixels in memory, rows top to bottom. bgr24 and gray8 have one plane; ycbcr420 has three: luma at full
// size, then Cb and Cr of (width + 1) / 2 by (height + 1) / 2; ycbcr444 three of the full size. The luma
// plane of ycbcr420 has one spare column and row when the size is odd, which completeLumaPadding() fills, as
// the JPEG codec reads whole 2 by 2 blocks. Every plane has a few spare bytes after its end so that vector
// loads past the last pixel stay inside the buffer.
class Bitmap {
  public:
    // The largest bitmap the layer makes (1 GiB); larger images are refused as out of range.
    static constexpr std::size_t maxBytes = std::size_t{1} << 30;
    static constexpr std::size_t padding = 32;

    // hr::ok, hr::imageSizeOutOfRange (empty or too large) or hr::outOfMemory. The pixels are not
    // initialised. Rows hold a multiple of `alignment` pixels (twice that for the luma of ycbcr420), for
    // codecs that read and write whole blocks.
    static HRESULT create(std::uint32_t width, std::uint32_t height, PixelFormat format,
                          std::shared_ptr<Bitmap>& bitmap, std::uint32_t alignment = 1);

    [[nodiscard]] std::uint32_t width() const noexcept { return _width; }
    [[nodiscard]] std::uint32_t height() const noexcept { return _height; }
    [[nodiscard]] PixelFormat format() const noexcept { return _format; }

    [[nodiscard]] std::uint32_t planeCount() const noexcept { return isPlanar(_format) ? 3 : 1; }
    [[nodiscard]] const Plane& plane(std::uint32_t index) const noexcept { return _planes[index]; }

    // The one plane of bgr24 and gray8 bitmaps.
    [[nodiscard]] std::size_t stride() const noexcept { return _planes[0].stride; }
    [[nodiscard]] std::uint8_t* data() const noexcept { return _planes[0].data; }
    [[nodiscard]] std::uint8_t* row(std::uint32_t y) const noexcept { return _planes[0].row(y); }

    // ycbcr420: copies the last luma column and row into the spare ones of an odd-sized image.
    void completeLumaPadding() noexcept;

    // Rows firstRow to firstRow + rowCount - 1 as a band (for ycbcr420, firstRow is even).
    [[nodiscard]] Band band(std::uint32_t firstRow, std::uint32_t rowCount) const noexcept;

  private:
    Bitmap() = default;

    std::uint32_t _width{0};
    std::uint32_t _height{0};
    PixelFormat _format{PixelFormat::bgr24};
    Plane _planes[3];
    LargeBuffer _buffer;
};

}  // namespace pixmill::imaging
