#pragma once

#include <memory>

#include "windows_plugin/imaging/row_reader.hpp"

namespace pixmill::imaging {

// Hands out the rows of a bitmap in memory, band by band, without copying them.
class BitmapRowReader final : public IRowReader {
  public:
    static constexpr std::uint32_t bandHeight = 16;

    explicit BitmapRowReader(std::shared_ptr<const Bitmap> bitmap) : _bitmap(std::move(bitmap)) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return _bitmap->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _bitmap->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _bitmap->format(); }
    HRESULT next(Band& band) override;
    [[nodiscard]] std::shared_ptr<const Bitmap> wholeImage() const noexcept override { return _bitmap; }

  private:
    std::shared_ptr<const Bitmap> _bitmap;
    std::uint32_t _nextRow{0};
};

}  // namespace pixmill::imaging
