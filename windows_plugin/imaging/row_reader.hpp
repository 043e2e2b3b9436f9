#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"

namespace pixmill::imaging {

// The rows of an image, read once from the top to the bottom a band at a time. Sources hand out their
// pixels this way, so that a chain of them (decode, scale, encode) works on a few rows at a time instead
// of holding whole images, and its stages can run side by side.
class IRowReader {
  public:
    virtual ~IRowReader() = default;

    [[nodiscard]] virtual std::uint32_t width() const noexcept = 0;
    [[nodiscard]] virtual std::uint32_t height() const noexcept = 0;
    [[nodiscard]] virtual PixelFormat format() const noexcept = 0;

    // The next rows below those read so far (for ycbcr420 an even count, but for the last band). The band
    // stays valid until the next call and must not be written to. Once every row has been read, an empty
    // band (rowCount 0).
    virtual HRESULT next(Band& band) = 0;

    // The whole image, when the reader hands out the rows of a bitmap that is complete in memory already
    // (a turned picture): a consumer that keeps the pixels can then share them instead of copying them.
    [[nodiscard]] virtual std::shared_ptr<const Bitmap> wholeImage() const noexcept { return nullptr; }
};

// Reads all remaining rows into one bitmap.
HRESULT readAllRows(IRowReader& rows, std::shared_ptr<Bitmap>& bitmap);

// Copies the rows of a band into the same rows of a bitmap of the same width and format.
void copyBand(const Band& band, const Bitmap& bitmap) noexcept;

}  // namespace pixmill::imaging
