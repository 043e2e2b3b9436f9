/*
 * Checks when KeptBitmap renders its source and when it serves readers from pixels it has kept.
 * CountingSource stands behind it and records each request, so the length of that list tells how
 * often the source was opened, while samePixels tells whether a reader got the right picture. The
 * tests cover complete readings, a reading that stops early and a source whose pixels are already
 * whole in memory.
 */
#include "windows_plugin/imaging/kept_bitmap.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "windows_plugin/imaging/bitmap_row_reader.hpp"

namespace pixmill::imaging {
namespace {

// Each byte is seed + 7 * plane + 3 * row + column, cut to 8 bits, so swapped planes or shifted
// rows show up in a comparison. With seed 2, plane 1, row 4 and column 5 it is 2 + 7 + 12 + 5 =
// 26.
std::shared_ptr<Bitmap> filledBitmap(std::uint32_t width, std::uint32_t height, PixelFormat format,
                                     std::uint8_t seed) {
    std::shared_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::create(width, height, format, bitmap), hr::ok);
    for (std::uint32_t i = 0; i < bitmap->planeCount(); ++i) {
        const Plane& plane = bitmap->plane(i);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            for (std::size_t x = 0; x < plane.rowBytes(); ++x) {
                plane.row(y)[x] = static_cast<std::uint8_t>(seed + 7 * i + 3 * y + x);
            }
        }
    }
    return bitmap;
}

// The rows of another reader, made as they are asked for (not a bitmap whole in memory).
class RowsAsMade final : public IRowReader {
  public:
    // Wrapping hides the BitmapRowReader type from whoever holds the reader; the calls themselves
    // are passed on unchanged.
    explicit RowsAsMade(std::unique_ptr<IRowReader> rows) : _rows(std::move(rows)) {}
    [[nodiscard]] std::uint32_t width() const noexcept override { return _rows->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _rows->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _rows->format(); }
    HRESULT next(Band& band) override { return _rows->next(band); }

  private:
    std::unique_ptr<IRowReader> _rows;
};

// A BGR source that hands out YCbCr 4:2:0 to readers that take it, and counts its renderings.
class CountingSource final : public IBitmapSource {
  public:
    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override {
        width = bgr->width();
        height = bgr->height();
        return hr::ok;
    }
    HRESULT getPixelFormat(PixelFormat& format) override {
        format = PixelFormat::bgr24;
        return hr::ok;
    }
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override {
        // Recorded before anything is made, so one entry stands for one rendering, whether or not
        // its rows are read to the end.
        requests.push_back(request);
        // The size and resize wishes are ignored: readers get the full 20x40 picture, in the
        // format chosen by acceptsYcbcr420.
        rows = std::make_unique<BitmapRowReader>(request.acceptsYcbcr420 ? ycbcr : bgr);
        if (!wholeInMemory) {
            rows = std::make_unique<RowsAsMade>(std::move(rows));
        }
        return hr::ok;
    }

    // The two bitmaps differ in format and seed, so a reader served from the wrong one fails
    // samePixels.
    std::shared_ptr<Bitmap> bgr = filledBitmap(20, 40, PixelFormat::bgr24, 1);
    std::shared_ptr<Bitmap> ycbcr = filledBitmap(20, 40, PixelFormat::ycbcr420, 2);
    std::vector<RenderRequest> requests;
    bool wholeInMemory{false};
};

RenderRequest takingYcbcr() {
    RenderRequest request;
    request.acceptsYcbcr420 = true;
    return request;
}

// Reads a source to its last row and returns the pixels, or null when no reader was opened. The
// wished size is a quarter of the 20x40 source on each side, which makes it visible whether the
// wish reaches the source.
std::shared_ptr<Bitmap> readAll(IBitmapSource& source, bool acceptsYcbcr420) {
    RenderRequest request;
    request.acceptsYcbcr420 = acceptsYcbcr420;
    request.minimumWidth = 5;  // a consumer that shrinks the picture
    request.minimumHeight = 10;
    request.resize = RenderRequest::Resize{5, 10, ResampleFilter::triangle};
    std::unique_ptr<IRowReader> rows;
    EXPECT_EQ(source.openRows(request, rows), hr::ok);
    std::shared_ptr<Bitmap> pixels;
    if (rows) {
        EXPECT_EQ(readAllRows(*rows, pixels), hr::ok);
    }
    return pixels;
}

// Compares rowBytes of each row and not the stride, so padding at the end of rows does not count.
// Equal formats are checked first, since the loop uses the plane count of the left bitmap for
// both.
bool samePixels(const Bitmap& left, const Bitmap& right) {
    if (left.width() != right.width() || left.height() != right.height() || left.format() != right.format()) {
        return false;
    }
    for (std::uint32_t i = 0; i < left.planeCount(); ++i) {
        for (std::uint32_t y = 0; y < left.plane(i).height; ++y) {
            if (std::memcmp(left.plane(i).row(y), right.plane(i).row(y), left.plane(i).rowBytes()) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(KeptBitmapTest, TheFirstReadingIsKeptAtFullSizeForTheReadersAfterIt) {
    auto source = std::make_shared<CountingSource>();
    KeptBitmap kept(source);
    for (int reading = 0; reading < 3; ++reading) {
        SCOPED_TRACE(reading);
        const auto pixels = readAll(kept, true);
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(samePixels(*pixels, *source->ycbcr));
    }
    // One rendering, of the whole picture: the first reader's wish to shrink it is not passed on.
    ASSERT_EQ(source->requests.size(), 1u);
    EXPECT_EQ(source->requests[0].minimumWidth, 20u);
    EXPECT_EQ(source->requests[0].minimumHeight, 40u);
    EXPECT_FALSE(source->requests[0].resize.has_value());

    // A reader that needs BGR cannot take the kept YCbCr: the source renders for it.
    const auto bgr = readAll(kept, false);
    ASSERT_TRUE(bgr);
    EXPECT_TRUE(samePixels(*bgr, *source->bgr));
    // The three YCbCr readings cost one request and this one the second.
    EXPECT_EQ(source->requests.size(), 2u);
}

TEST(KeptBitmapTest, AReadingNotCompleteKeepsNothing) {
    auto source = std::make_shared<CountingSource>();
    KeptBitmap kept(source);
    {
        std::unique_ptr<IRowReader> first;
        ASSERT_EQ(kept.openRows(takingYcbcr(), first), hr::ok);
        Band band;
        ASSERT_EQ(first->next(band), hr::ok);
        // Opened while the first is under way: the source renders again.
        const auto second = readAll(kept, true);
        ASSERT_TRUE(second);
        EXPECT_TRUE(samePixels(*second, *source->ycbcr));
        EXPECT_EQ(source->requests.size(), 2u);
    }  // the first reader stops early
    // The second reading ran to its end, yet it was not kept either: otherwise this one would be
    // served from memory and the count would stay at 2.
    EXPECT_TRUE(readAll(kept, true));
    EXPECT_EQ(source->requests.size(), 3u);
}

TEST(KeptBitmapTest, PixelsWholeInMemoryAlreadyAreSharedNotCopied) {
    auto source = std::make_shared<CountingSource>();
    source->wholeInMemory = true;  // a turned picture
    KeptBitmap kept(source);
    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        std::unique_ptr<IRowReader> rows;
        ASSERT_EQ(kept.openRows(takingYcbcr(), rows), hr::ok);
        Band band;
        ASSERT_EQ(rows->next(band), hr::ok);
        // The same address means that the band points into the source's own bitmap. Taking one
        // band is enough here for the second pass to be served without a new request, unlike in
        // the test above, where the rows are made as they are asked for.
        EXPECT_EQ(band.planes[0].data, source->ycbcr->plane(0).data);
    }
    EXPECT_EQ(source->requests.size(), 1u);
}

}  // namespace
}  // namespace pixmill::imaging
