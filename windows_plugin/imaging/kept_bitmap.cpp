/*
 * Renders a source for its first reader and keeps the result for later ones. openRows() chooses
 * between the kept bitmap, the source's own reader, and a recording reader that copies each band
 * on its way through. The recorder shares the _kept cell with the KeptBitmap, so it can fill the
 * cell at the end of its reading without a pointer back to its maker, whichever of the two lives
 * longer.
 */
#include "windows_plugin/imaging/kept_bitmap.hpp"

#include "windows_plugin/imaging/bitmap_row_reader.hpp"

namespace pixmill::imaging {

// Hands the rows of another reader on and copies them into a bitmap; the bitmap is kept once the last row
// has passed.
class KeptBitmap::RecordingRowReader final : public IRowReader {
  public:
    RecordingRowReader(std::unique_ptr<IRowReader> source, std::shared_ptr<Bitmap> copy,
                       std::shared_ptr<std::shared_ptr<const Bitmap>> kept)
        : _source(std::move(source)), _copy(std::move(copy)), _kept(std::move(kept)) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return _source->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _source->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _source->format(); }

    HRESULT next(Band& band) override {
        if (const HRESULT result = _source->next(band); failed(result)) {
            // An incomplete copy must not be kept; the reader still gets the error itself.
            _copy.reset();
            return result;
        }
        if (!_copy) {
            return hr::ok;
        }
        // An empty band marks the end. The copy is published only if it is complete: with 90 of
        // 100 rows copied it is dropped and _kept stays as it was.
        if (band.rowCount == 0) {
            if (_rowsCopied == _copy->height()) {
                _copy->completeLumaPadding();
                *_kept = std::move(_copy);
            }
            _copy.reset();
            return hr::ok;
        }
        // Comparing with the rows left avoids an overflowing sum: with 96 of 100 rows copied, a
        // band of 8 exceeds the 4 left and ends the copying, while the reader still gets its rows.
        if (band.firstRow != _rowsCopied || band.rowCount > _copy->height() - _rowsCopied) {
            _copy.reset();  // not rows in order: nothing is kept
            return hr::ok;
        }
        copyBand(band, *_copy);
        _rowsCopied += band.rowCount;
        return hr::ok;
    }

  private:
    std::unique_ptr<IRowReader> _source;
    std::shared_ptr<Bitmap> _copy;  // null once the copy is given up or kept
    std::shared_ptr<std::shared_ptr<const Bitmap>> _kept;
    std::uint32_t _rowsCopied{0};
};

KeptBitmap::KeptBitmap(std::shared_ptr<IBitmapSource> source)
    : _source(std::move(source)), _kept(std::make_shared<std::shared_ptr<const Bitmap>>()) {}

HRESULT KeptBitmap::getSize(std::uint32_t& width, std::uint32_t& height) {
    return _source->getSize(width, height);
}

HRESULT KeptBitmap::getPixelFormat(PixelFormat& format) {
    return _source->getPixelFormat(format);
}

HRESULT KeptBitmap::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    if (const std::shared_ptr<const Bitmap>& kept = *_kept) {
        if (kept->format() != PixelFormat::ycbcr420 || request.acceptsYcbcr420) {
            rows = std::make_unique<BitmapRowReader>(kept);
            return hr::ok;
        }
    }
    // The flag stays set once a recorder has been handed out, so later readers that the kept
    // bitmap cannot serve go to the source with their own request.
    if (_recording) {
        return _source->openRows(request, rows);
    }
    // The first reading: the whole image at the source's own size, in a form that this reader takes.
    RenderRequest full;
    // Resize and YCbCr 4:4:4 wishes are left out on purpose: the kept picture has to serve later
    // readers whose wishes may differ.
    full.acceptsYcbcr420 = request.acceptsYcbcr420;
    if (const HRESULT result = _source->getSize(full.minimumWidth, full.minimumHeight); failed(result)) {
        return result;
    }
    std::unique_ptr<IRowReader> source;
    if (const HRESULT result = _source->openRows(full, source); failed(result)) {
        return result;
    }
    if (std::shared_ptr<const Bitmap> whole = source->wholeImage()) {
        *_kept = std::move(whole);  // in memory already: shared, not copied
        rows = std::move(source);
        return hr::ok;
    }
    std::shared_ptr<Bitmap> copy;
    if (const HRESULT result = Bitmap::create(source->width(), source->height(), source->format(), copy);
        failed(result)) {
        return result;
    }
    // Set after the last step that can return a failure, so a failed opening can be tried again.
    _recording = true;
    rows = std::make_unique<RecordingRowReader>(std::move(source), std::move(copy), _kept);
    return hr::ok;
}

}  // namespace pixmill::imaging
