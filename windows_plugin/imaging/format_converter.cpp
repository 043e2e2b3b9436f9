/*
 * Turns gray rows into BGR while they are being read, or steps aside when the source already has
 * the target format. initialize() must succeed before the other calls, which return
 * hr::notInitialized until then. openRows() then either hands back the source's own reader or
 * wraps it in one that converts up to 16 rows per next() into a single reused bitmap.
 */
#include "windows_plugin/imaging/format_converter.hpp"

#include <algorithm>
#include <utility>

namespace pixmill::imaging {

namespace {

constexpr std::uint32_t bandHeight = 16;

// The rows of a gray reader as BGR, each gray level on the three channels.
class GrayToBgrRows final : public IRowReader {
  public:
    GrayToBgrRows(std::unique_ptr<IRowReader> gray, std::shared_ptr<Bitmap> band)
        : _gray(std::move(gray)), _band(std::move(band)) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return _gray->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _gray->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _band->format(); }

    HRESULT next(Band& band) override {
        // A gray band may be taller than the output bitmap: one of 40 rows goes out as 16, 16 and
        // 8, and the gray reader is asked again once none are left. Its empty band at the end
        // comes out as an empty band here.
        if (_pending.rowCount == 0) {
            if (const HRESULT result = _gray->next(_pending); failed(result)) {
                return result;
            }
        }
        // Up to a band of this reader's at a time, from what the gray reader handed out.
        const std::uint32_t rows = std::min(_pending.rowCount, _band->height());
        const Plane& in = _pending.planes[0];
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint8_t* gray = in.row(y);
            std::uint8_t* bgr = _band->row(y);
            for (std::uint32_t x = 0; x < in.width; ++x, bgr += 3) {
                bgr[0] = bgr[1] = bgr[2] = gray[x];
            }
        }
        // The converted rows lie at the top of the reused bitmap, so their place in the image is
        // filled in separately. The next call overwrites them.
        band = _band->band(0, rows);
        band.firstRow = _pending.firstRow;
        _pending.firstRow += rows;
        _pending.rowCount -= rows;
        _pending.planes[0].data = in.row(rows);
        _pending.planes[0].height -= rows;
        return hr::ok;
    }

  private:
    std::unique_ptr<IRowReader> _gray;
    std::shared_ptr<Bitmap> _band;
    Band _pending;  // rows of the gray reader not yet converted
};

}  // namespace

HRESULT FormatConverter::initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) {
    if (!source) {
        return hr::invalidArgument;
    }
    if (_source) {
        return hr::wrongState;
    }
    PixelFormat from = format;
    if (const HRESULT result = source->getPixelFormat(from); failed(result)) {
        return result;
    }
    // Planar targets are refused even when the source has the same format, and gray to BGR is the
    // one real conversion.
    if (isPlanar(format) ||
        (from != format && !(from == PixelFormat::gray8 && format == PixelFormat::bgr24))) {
        return hr::unsupportedPixelFormat;
    }
    // The members are set only after the checks, so a refused call leaves the converter
    // uninitialised and ready for another attempt.
    _source = std::move(source);
    _sourceFormat = from;
    _format = format;
    return hr::ok;
}

HRESULT FormatConverter::getSize(std::uint32_t& width, std::uint32_t& height) {
    return _source ? _source->getSize(width, height) : hr::notInitialized;
}

HRESULT FormatConverter::getPixelFormat(PixelFormat& format) {
    if (!_source) {
        return hr::notInitialized;
    }
    format = _format;
    return hr::ok;
}

HRESULT FormatConverter::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    if (!_source) {
        return hr::notInitialized;
    }
    if (_sourceFormat == _format) {
        return _source->openRows(request, rows);
    }
    // The conversion loop reads a single gray plane, so the YCbCr offers stop here. Size and
    // resize wishes go on, since converting changes no dimensions.
    RenderRequest grayRequest = request;
    grayRequest.acceptsYcbcr420 = false;
    grayRequest.acceptsYcbcr444 = false;
    std::unique_ptr<IRowReader> gray;
    if (const HRESULT result = _source->openRows(grayRequest, gray); failed(result)) {
        return result;
    }
    if (gray->format() != PixelFormat::gray8) {
        return hr::unsupportedPixelFormat;
    }
    std::shared_ptr<Bitmap> band;
    // The width comes from the reader, not from getSize(): the source may deliver a reduced or
    // resized picture.
    if (const HRESULT result = Bitmap::create(gray->width(), bandHeight, _format, band); failed(result)) {
        return result;
    }
    rows = std::make_unique<GrayToBgrRows>(std::move(gray), std::move(band));
    return hr::ok;
}

}  // namespace pixmill::imaging
