/*
 * Joins the layer's sources to WIC in both directions. Going in, a layer source becomes a WIC
 * source that a WIC transform can read; going out, a WIC source is read as bands of rows through
 * one reused bitmap. The two format functions map between the layer's formats and WIC's GUIDs, and
 * their failures steer the rest: a GUID without a layer format makes openWicRows insert a
 * converter, while a layer format without a GUID ends wicSourceOf.
 */
#include "windows_plugin/imaging/wic/wic_source.hpp"

#include <algorithm>
#include <limits>

namespace pixmill::imaging::wic {

namespace {

// Rows copied out of WIC per band.
constexpr std::uint32_t bandHeight = 64;

// Pulls the image through one bitmap, which must already have the source's width and pixel format:
// width() and format() answer from it, and CopyPixels does no conversion.
class WicRowReader final : public IRowReader {
  public:
    WicRowReader(WicContextPtr context, ComPtr<IWICBitmapSource> source, std::shared_ptr<Bitmap> band,
                 std::uint32_t height)
        : _context(std::move(context)), _source(std::move(source)), _band(std::move(band)), _height(height) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return _band->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _height; }
    [[nodiscard]] PixelFormat format() const noexcept override { return _band->format(); }

    // With a height of 150 and a band of 64 rows, the calls give 64, 64 and 22 rows, then 0 rows
    // with firstRow 150 and hr::ok once the image is used up. Each copy writes over the same
    // buffer from its start. A failed copy leaves _nextRow alone, so another call asks for the
    // same rows.
    HRESULT next(Band& band) override {
        const std::uint32_t rows = std::min(_band->height(), _height - _nextRow);
        if (rows > 0) {
            const WICRect rect{0, static_cast<INT>(_nextRow), static_cast<INT>(width()),
                               static_cast<INT>(rows)};
            const auto stride = static_cast<UINT>(_band->stride());
            if (const HRESULT result = _source->CopyPixels(&rect, stride, stride * rows, _band->data());
                failed(result)) {
                return result;
            }
        }
        band = _band->band(0, rows);
        band.firstRow = _nextRow;
        _nextRow += rows;
        return hr::ok;
    }

  private:
    // Declared before _source and so destroyed after it: the reader lets go of the WIC source
    // while it still holds the context.
    WicContextPtr _context;
    ComPtr<IWICBitmapSource> _source;
    std::shared_ptr<Bitmap> _band;
    std::uint32_t _height;
    std::uint32_t _nextRow{0};
};

}  // namespace

HRESULT wicPixelFormat(PixelFormat format, WICPixelFormatGUID& guid) noexcept {
    switch (format) {
        case PixelFormat::bgr24:
            guid = GUID_WICPixelFormat24bppBGR;
            return hr::ok;
        case PixelFormat::gray8:
            guid = GUID_WICPixelFormat8bppGray;
            return hr::ok;
        default:
            return hr::unsupportedPixelFormat;
    }
}

HRESULT layerPixelFormat(const WICPixelFormatGUID& guid, PixelFormat& format) noexcept {
    if (IsEqualGUID(guid, GUID_WICPixelFormat24bppBGR)) {
        format = PixelFormat::bgr24;
        return hr::ok;
    }
    if (IsEqualGUID(guid, GUID_WICPixelFormat8bppGray)) {
        format = PixelFormat::gray8;
        return hr::ok;
    }
    return hr::unsupportedPixelFormat;
}

HRESULT wicSourceOf(WicContext& context, IBitmapSource& source, ComPtr<IWICBitmapSource>& wic) {
    if (const auto* own = dynamic_cast<const IWicSource*>(&source)) {
        wic = own->wicSource();
        return wic ? hr::ok : hr::invalidArgument;
    }
    std::shared_ptr<Bitmap> pixels;
    if (const HRESULT result = renderFull(source, pixels); failed(result)) {
        return result;
    }
    WICPixelFormatGUID guid{};
    if (const HRESULT result = wicPixelFormat(pixels->format(), guid); failed(result)) {
        return result;
    }
    // Multiplied in 64 bits because WIC takes the buffer size as a UINT: a stride of 60000 and
    // 80000 rows make 4800000000 bytes, over the limit of 4294967295, where a 32-bit product would
    // wrap to 505032704.
    const std::uint64_t bytes = std::uint64_t{pixels->stride()} * pixels->height();
    if (bytes > std::numeric_limits<UINT>::max()) {
        return hr::imageSizeOutOfRange;
    }
    ComPtr<IWICBitmap> bitmap;  // a copy of the pixels
    if (const HRESULT result = context.factory->CreateBitmapFromMemory(
            pixels->width(), pixels->height(), guid, static_cast<UINT>(pixels->stride()),
            static_cast<UINT>(bytes), pixels->data(), &bitmap);
        failed(result)) {
        return result;
    }
    wic = std::move(bitmap);
    return hr::ok;
}

HRESULT openWicRows(const WicContextPtr& context, IWICBitmapSource& source,
                    std::unique_ptr<IRowReader>& rows) {
    UINT width = 0;
    UINT height = 0;
    if (const HRESULT result = source.GetSize(&width, &height); failed(result)) {
        return result;
    }
    WICPixelFormatGUID guid{};
    if (const HRESULT result = source.GetPixelFormat(&guid); failed(result)) {
        return result;
    }
    ComPtr<IWICBitmapSource> readable = &source;
    PixelFormat format = PixelFormat::bgr24;
    // Success also sets format, and the source is then read directly; failure here is no error but
    // the sign that a converter has to go in between.
    if (failed(layerPixelFormat(guid, format))) {
        ComPtr<IWICFormatConverter> converter;
        if (const HRESULT result = context->factory->CreateFormatConverter(&converter); failed(result)) {
            return result;
        }
        if (const HRESULT result =
                converter->Initialize(&source, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr,
                                      0.0, WICBitmapPaletteTypeCustom);
            failed(result)) {
            return result;
        }
        readable = std::move(converter);
        format = PixelFormat::bgr24;
    }
    std::shared_ptr<Bitmap> band;
    // The band is never taller than the image: 40 rows for a height of 40, 64 for a height of 150.
    if (const HRESULT result =
            Bitmap::create(width, std::min<std::uint32_t>(height, bandHeight), format, band);
        failed(result)) {
        return result;
    }
    rows = std::make_unique<WicRowReader>(context, std::move(readable), std::move(band), height);
    return hr::ok;
}

}  // namespace pixmill::imaging::wic
