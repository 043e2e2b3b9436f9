#pragma once

#include <memory>

#include "windows_plugin/imaging/bitmap_source.hpp"

namespace pixmill::imaging {

// A source's pixels rendered once and kept in memory, for several consumers to read without rendering
// them again (both outputs of one photo from one decode). A BGR source is kept as YCbCr 4:2:0, the form
// its consumers here take (a JPEG encoder, or a scaler in front of one), which spares a colour conversion
// both ways; a reader that asks for BGR from such a rendering is refused with hr::unsupportedPixelFormat.
// Readers are handed the kept rows without copies; the size is the source's own (requests for a reduced
// rendering get it all).
class KeptBitmap final : public IBitmapSource {
  public:
    // Renders the source in full now: the source's own failure code, or hr::ok with `kept` set.
    static HRESULT render(IBitmapSource& source, std::shared_ptr<IBitmapSource>& kept);

    explicit KeptBitmap(std::shared_ptr<const Bitmap> pixels) : _pixels(std::move(pixels)) {}

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;

  private:
    std::shared_ptr<const Bitmap> _pixels;
};

}  // namespace pixmill::imaging
