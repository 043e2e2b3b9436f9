#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"

namespace pixmill::imaging {

// Makes the rows of an image from the top, a band at a time, into bitmaps that it lays out itself (a
// decoder that writes whole blocks needs wider rows). See ReadAheadRowReader.
class IBandProducer {
  public:
    virtual ~IBandProducer() = default;

    [[nodiscard]] virtual std::uint32_t width() const noexcept = 0;
    [[nodiscard]] virtual std::uint32_t height() const noexcept = 0;
    [[nodiscard]] virtual PixelFormat format() const noexcept = 0;

    // A bitmap of width() pixels that produce() can fill; its height is the most rows a band holds.
    virtual HRESULT createBand(std::shared_ptr<Bitmap>& band) = 0;
    // Fills the top of band with the next rows (for ycbcr420 an even count, but for the last band);
    // rows is how many, 0 once every row has been made.
    virtual HRESULT produce(Bitmap& band, std::uint32_t& rows) = 0;
};

}  // namespace pixmill::imaging
