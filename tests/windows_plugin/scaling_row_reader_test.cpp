/*
 * Checks that scaling a picture while it streams through in bands gives the same bytes as scaling
 * it in one piece. A small reader over a bitmap plays the decoder: it is moved into the scaling
 * reader, whose output is then collected into a bitmap again. The expected picture comes from
 * resample() on the whole source, so these tests show agreement with it, not that its filtering is
 * right. Further tests cover the step from 4:4:4 to 4:2:0 and a source that stops too soon.
 */
#include "windows_plugin/imaging/scaling_row_reader.hpp"

#include <algorithm>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace pixmill::imaging {
namespace {

// The same seed and size give the same picture again. The cast keeps the low 8 bits of each random
// number.
std::shared_ptr<Bitmap> randomBitmap(std::uint32_t width, std::uint32_t height, PixelFormat format,
                                     std::uint32_t seed) {
    std::shared_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::create(width, height, format, bitmap), hr::ok);
    std::mt19937 random(seed);
    for (std::uint32_t i = 0; i < bitmap->planeCount(); ++i) {
        const Plane& plane = bitmap->plane(i);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            for (std::size_t x = 0; x < plane.rowBytes(); ++x) {
                plane.row(y)[x] = static_cast<std::uint8_t>(random());
            }
        }
    }
    return bitmap;
}

// The rows of a bitmap in bands of a given height (even for ycbcr420), and possibly ending early.
class BandsOf final : public IRowReader {
  public:
    // The end is cut to the bitmap's height, so the default means all rows. The height is read
    // from the member because the parameter has already been moved from, which works as long as
    // _bitmap is declared before _endAt.
    BandsOf(std::shared_ptr<const Bitmap> bitmap, std::uint32_t rows, std::uint32_t endAt = UINT32_MAX)
        : _bitmap(std::move(bitmap)), _rows(rows), _endAt(std::min(endAt, _bitmap->height())) {}

    [[nodiscard]] std::uint32_t width() const noexcept override { return _bitmap->width(); }
    // Reports the full height even when the rows will end early, so the consumer cannot tell
    // beforehand.
    [[nodiscard]] std::uint32_t height() const noexcept override { return _bitmap->height(); }
    [[nodiscard]] PixelFormat format() const noexcept override { return _bitmap->format(); }
    HRESULT next(Band& band) override {
        // _next stops at _endAt, so the unsigned subtraction cannot wrap. Once the end is reached,
        // further calls succeed with a band of zero rows.
        const std::uint32_t rows = std::min(_rows, _endAt - _next);
        band = _bitmap->band(_next, rows);
        _next += rows;
        return hr::ok;
    }

  private:
    std::shared_ptr<const Bitmap> _bitmap;
    std::uint32_t _rows;
    std::uint32_t _endAt;
    std::uint32_t _next{0};
};

// Takes over the source and passes it on to the scaling reader. If no reader could be created the
// result stays null, so callers check it before they look at planes.
std::shared_ptr<Bitmap> readScaled(std::unique_ptr<IRowReader> source, std::uint32_t width,
                                   std::uint32_t height, ResampleFilter filter) {
    std::unique_ptr<IRowReader> scaled;
    EXPECT_EQ(ScalingRowReader::create(std::move(source), width, height, filter, scaled), hr::ok);
    std::shared_ptr<Bitmap> result;
    if (scaled) {
        EXPECT_EQ(readAllRows(*scaled, result), hr::ok);
    }
    return result;
}

// A fatal failure in here leaves this function alone; the calling test carries on with its next
// plane.
void expectSamePlane(const Plane& actual, const Plane& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    for (std::uint32_t y = 0; y < actual.height; ++y) {
        ASSERT_EQ(std::memcmp(actual.row(y), expected.row(y), actual.rowBytes()), 0) << "row " << y;
    }
}

TEST(ScalingRowReader, GivesTheSamePixelsAsResizingTheWholeImage) {
    struct Case {
        PixelFormat format;
        std::uint32_t sourceWidth, sourceHeight, width, height;
        ResampleFilter filter;
    };
    // The sizes make filter windows cross band borders. From 5000 rows to 400 there are 12.5
    // source rows to an output row, so the triangle's window spans 25 rows, more than a whole band
    // of 2 or 16. The 9-row source is the opposite case: it fits into one band of 16 or 30.
    const std::vector<Case> cases = {
        {PixelFormat::bgr24, 500, 375, 400, 300, ResampleFilter::triangle},
        {PixelFormat::gray8, 97, 61, 13, 7, ResampleFilter::catmullRom},
        {PixelFormat::ycbcr420, 301, 227, 193, 145, ResampleFilter::catmullRom},
        {PixelFormat::ycbcr420, 64, 48, 64, 17, ResampleFilter::triangle},  // height only
        {PixelFormat::ycbcr420, 33, 9, 12, 9, ResampleFilter::triangle},    // width only
        {PixelFormat::bgr24, 40, 30, 90, 71, ResampleFilter::catmullRom},   // enlarged
        {PixelFormat::gray8, 1, 5000, 1, 400, ResampleFilter::triangle},
    };
    for (const auto& c : cases) {
        for (const std::uint32_t bandRows : {2u, 16u, 30u}) {
            SCOPED_TRACE(std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + " to " +
                         std::to_string(c.width) + "x" + std::to_string(c.height) + ", bands of " +
                         std::to_string(bandRows));
            // The band height doubles as the seed, so the band heights run on different pictures.
            const auto source = randomBitmap(c.sourceWidth, c.sourceHeight, c.format, bandRows);
            std::shared_ptr<Bitmap> expected;
            ASSERT_EQ(Bitmap::create(c.width, c.height, c.format, expected), hr::ok);
            // The comparison is exact, without a tolerance, so the streaming path has to round at
            // the same points as the whole-image one.
            ASSERT_EQ(resample(*source, *expected, c.filter), hr::ok);
            const auto result =
                readScaled(std::make_unique<BandsOf>(source, bandRows), c.width, c.height, c.filter);
            ASSERT_TRUE(result);
            ASSERT_EQ(result->format(), c.format);
            for (std::uint32_t i = 0; i < result->planeCount(); ++i) {
                SCOPED_TRACE("plane " + std::to_string(i));
                expectSamePlane(result->plane(i), expected->plane(i));
            }
        }
    }
}

TEST(ScalingRowReader, TurnsYcbcr444Into420HalvingTheChromaFirst) {
    // Odd sizes, so the last chroma column and row have no partner when halved: 1001 x 751 becomes
    // 501 x 376. In bands of 8 the last band has 7 rows, which puts the unpaired row at its end.
    constexpr std::uint32_t sourceWidth = 1001;
    constexpr std::uint32_t sourceHeight = 751;
    // The first size is a very slight reduction, with chroma going from 501 x 376 to 500 x 375.
    // The second is odd itself, and its chroma size rounds up to 201 x 151.
    for (const auto& [width, height] : {std::pair{1000u, 750u}, std::pair{401u, 301u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const auto source = randomBitmap(sourceWidth, sourceHeight, PixelFormat::ycbcr444, width);
        const auto result =
            readScaled(std::make_unique<BandsOf>(source, 8), width, height, ResampleFilter::catmullRom);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->format(), PixelFormat::ycbcr420);
        // Luma resized alone; each chroma plane averaged 2 by 2 (the last row and column, which have no
        // partner, with themselves), then resized to half the size.
        for (std::uint32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("plane " + std::to_string(i));
            const Plane& in = source->plane(i);
            const std::uint32_t div = i == 0 ? 1 : 2;
            std::shared_ptr<Bitmap> plane;
            // Each plane is rebuilt as a gray picture of its own, so resample() can be run on it
            // apart from the others.
            ASSERT_EQ(Bitmap::create((sourceWidth + div - 1) / div, (sourceHeight + div - 1) / div,
                                     PixelFormat::gray8, plane),
                      hr::ok);
            for (std::uint32_t y = 0; y < plane->height(); ++y) {
                for (std::uint32_t x = 0; x < plane->width(); ++x) {
                    int sum = 0;
                    for (std::uint32_t dy = 0; dy < div; ++dy) {
                        for (std::uint32_t dx = 0; dx < div; ++dx) {
                            sum += in.row(std::min(
                                y * div + dy, sourceHeight - 1))[std::min(x * div + dx, sourceWidth - 1)];
                        }
                    }
                    // Adding 2 before dividing by 4 rounds to the nearest value, halves upward: a
                    // sum of 6 gives 2. For luma the sum is a single pixel and is taken as it is.
                    plane->row(y)[x] = static_cast<std::uint8_t>(div == 1 ? sum : (sum + 2) / 4);
                }
            }
            std::shared_ptr<Bitmap> expected;
            ASSERT_EQ(Bitmap::create((width + div - 1) / div, (height + div - 1) / div, PixelFormat::gray8,
                                     expected),
                      hr::ok);
            ASSERT_EQ(resample(*plane, *expected, ResampleFilter::catmullRom), hr::ok);
            expectSamePlane(result->plane(i), expected->plane(0));
        }
    }
}

// Creation succeeds because the source still claims 64 rows. It delivers five bands of 8 and then
// empty ones that report success, so the scaling reader must itself treat an empty band before the
// end as an error, or it would wait for rows that do not come.
TEST(ScalingRowReader, ASourceThatEndsEarlyIsAnError) {
    const auto source = randomBitmap(64, 64, PixelFormat::gray8, 1);
    std::unique_ptr<IRowReader> scaled;
    ASSERT_EQ(ScalingRowReader::create(std::make_unique<BandsOf>(source, 8, 40), 32, 32,
                                       ResampleFilter::triangle, scaled),
              hr::ok);
    std::shared_ptr<Bitmap> result;
    EXPECT_EQ(readAllRows(*scaled, result), hr::unexpected);
}

}  // namespace
}  // namespace pixmill::imaging
