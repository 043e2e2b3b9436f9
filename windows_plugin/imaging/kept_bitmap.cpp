#include "windows_plugin/imaging/kept_bitmap.hpp"

#include "windows_plugin/imaging/bitmap_row_reader.hpp"

namespace pixmill::imaging {

HRESULT KeptBitmap::render(IBitmapSource& source, std::shared_ptr<IBitmapSource>& kept) {
    std::shared_ptr<Bitmap> pixels;
    if (const HRESULT result = renderFull(source, pixels, true); failed(result)) {
        return result;
    }
    kept = std::make_shared<KeptBitmap>(std::move(pixels));
    return hr::ok;
}

HRESULT KeptBitmap::getSize(std::uint32_t& width, std::uint32_t& height) {
    width = _pixels->width();
    height = _pixels->height();
    return hr::ok;
}

HRESULT KeptBitmap::getPixelFormat(PixelFormat& format) {
    // YCbCr only ever stands in for BGR.
    format = isPlanar(_pixels->format()) ? PixelFormat::bgr24 : _pixels->format();
    return hr::ok;
}

HRESULT KeptBitmap::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    if (_pixels->format() == PixelFormat::ycbcr420 && !request.acceptsYcbcr420) {
        return hr::unsupportedPixelFormat;
    }
    rows = std::make_unique<BitmapRowReader>(_pixels);
    return hr::ok;
}

}  // namespace pixmill::imaging
