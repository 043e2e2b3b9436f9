/*
 * Checks clockwise turns of bitmaps, first on a picture small enough to write out by hand, then on
 * larger ones with odd sizes. The large test works out for each output pixel which source pixel
 * belongs there and compares them plane by plane. The last test takes the whole-bitmap turn as its
 * reference and expects the same bytes when the source is handed over in bands. It therefore
 * relies on the earlier tests to show that the whole turn itself is right.
 */
#include "windows_plugin/imaging/rotate_bitmap.hpp"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

namespace pixmill::imaging {
namespace {

// A 3 x 2 bitmap whose pixels are numbered 1..6 row by row (each channel of a pixel holds its number, plus
// 10 and 20 in the second and third BGR channels).
std::shared_ptr<const Bitmap> numbered(PixelFormat format) {
    // The values stay distinct over pixels and channels: the last pixel of a bgr24 bitmap holds 6,
    // 16 and 26. A swapped pixel or a swapped channel therefore shows in the result.
    std::shared_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::create(3, 2, format, bitmap), hr::ok);
    const Plane& plane = bitmap->plane(0);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            for (std::uint32_t c = 0; c < plane.channels; ++c) {
                plane.row(y)[x * plane.channels + c] = static_cast<std::uint8_t>(y * 3 + x + 1 + 10 * c);
            }
        }
    }
    return bitmap;
}

// Returns the first channel as rows of numbers that can be compared with a written-out picture,
// and checks on the way that the other channels still follow at plus 10 and plus 20. A half turn
// that reversed bytes instead of pixels would give 26, 16, 6 and fail here.
std::vector<std::vector<int>> firstChannel(const Bitmap& bitmap) {
    const Plane& plane = bitmap.plane(0);
    std::vector<std::vector<int>> rows;
    for (std::uint32_t y = 0; y < plane.height; ++y) {
        std::vector<int> row;
        for (std::uint32_t x = 0; x < plane.width; ++x) {
            row.push_back(plane.row(y)[x * plane.channels]);
            for (std::uint32_t c = 1; c < plane.channels; ++c) {
                EXPECT_EQ(plane.row(y)[x * plane.channels + c], row.back() + 10 * static_cast<int>(c));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(RotateBitmap, TurnsClockwiseQuarterByQuarter) {
    // 1 2 3        90: 4 1     180: 6 5 4     270: 3 6
    // 4 5 6            5 2          3 2 1          2 5
    //                  6 3                         1 4
    for (const PixelFormat format : {PixelFormat::bgr24, PixelFormat::gray8}) {
        const auto source = numbered(format);
        std::shared_ptr<const Bitmap> turned;
        ASSERT_EQ(rotateBitmap(source, BitmapTransform::rotate90, turned), hr::ok);
        EXPECT_EQ(firstChannel(*turned), (std::vector<std::vector<int>>{{4, 1}, {5, 2}, {6, 3}}));
        ASSERT_EQ(rotateBitmap(source, BitmapTransform::rotate180, turned), hr::ok);
        EXPECT_EQ(firstChannel(*turned), (std::vector<std::vector<int>>{{6, 5, 4}, {3, 2, 1}}));
        ASSERT_EQ(rotateBitmap(source, BitmapTransform::rotate270, turned), hr::ok);
        EXPECT_EQ(firstChannel(*turned), (std::vector<std::vector<int>>{{3, 6}, {2, 5}, {1, 4}}));
        ASSERT_EQ(rotateBitmap(source, BitmapTransform::rotate0, turned), hr::ok);
        // Compares the pointers, not the pixels: a turn by zero must hand back the source bitmap
        // itself, without a copy.
        EXPECT_EQ(turned, source);
    }
}

TEST(RotateBitmap, TurnsEveryPlaneOfYcbcrBlockByBlockAndAtTheEdges) {
    // 131 x 70: blocks of 8 and 64 with ragged edges in both directions, in every plane.
    std::shared_ptr<Bitmap> source;
    // Luma is two blocks of 64 and 3 columns wide, and one block of 64 and 6 rows high. The chroma
    // planes are 66 x 35, so they leave remainders too.
    ASSERT_EQ(Bitmap::create(131, 70, PixelFormat::ycbcr420, source), hr::ok);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Plane& plane = source->plane(i);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            for (std::uint32_t x = 0; x < plane.width; ++x) {
                // The pattern must not repeat at the block size, or a misplaced block would go
                // unnoticed. Moving 64 columns changes the value by 448 mod 251 = 197, and moving
                // 64 rows by 832 mod 251 = 79. The plane index shifts the values so that swapped
                // planes differ as well.
                plane.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + i * 50) % 251);
            }
        }
    }
    for (const BitmapTransform transform :
         {BitmapTransform::rotate90, BitmapTransform::rotate180, BitmapTransform::rotate270}) {
        SCOPED_TRACE(static_cast<int>(transform));
        std::shared_ptr<const Bitmap> turned;
        ASSERT_EQ(rotateBitmap(source, transform, turned), hr::ok);
        // A quarter turn swaps width and height; a half turn keeps them.
        const bool quarter = transform != BitmapTransform::rotate180;
        ASSERT_EQ(turned->width(), quarter ? 70u : 131u);
        ASSERT_EQ(turned->height(), quarter ? 131u : 70u);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const Plane& in = source->plane(i);
            const Plane& out = turned->plane(i);
            for (std::uint32_t y = 0; y < out.height; ++y) {
                for (std::uint32_t x = 0; x < out.width; ++x) {
                    std::uint8_t expected = 0;
                    if (transform == BitmapTransform::rotate90) {
                        // The source's bottom row becomes the left column. With 70 source rows,
                        // output (0, 0) comes from row 69, column 0.
                        expected = in.row(in.height - 1 - x)[y];
                    } else if (transform == BitmapTransform::rotate180) {
                        expected = in.row(in.height - 1 - y)[in.width - 1 - x];
                    } else {
                        // The source's right column becomes the top row. With 131 source columns,
                        // output (0, 0) comes from row 0, column 130.
                        expected = in.row(x)[in.width - 1 - y];
                    }
                    ASSERT_EQ(out.row(y)[x], expected) << "plane " << i << ": " << x << "," << y;
                }
            }
        }
        // The spare luma row or column of an odd size repeats the last one.
        const Plane& luma = turned->plane(0);
        // Reads one row past the plane's stated height on purpose. The 66 chroma rows of a picture
        // 131 high cover 132 luma rows, so the buffer holds a spare one, and the turn has to fill
        // it. Quarter turns reach this branch, the half turn reaches the one for the width.
        if (luma.height % 2 != 0) {
            for (std::uint32_t x = 0; x < luma.width; ++x) {
                ASSERT_EQ(luma.row(luma.height)[x], luma.row(luma.height - 1)[x]);
            }
        }
        if (luma.width % 2 != 0) {
            for (std::uint32_t y = 0; y < luma.height; ++y) {
                ASSERT_EQ(luma.row(y)[luma.width], luma.row(y)[luma.width - 1]);
            }
        }
    }
}

TEST(RotateBitmap, TurnsBandByBandAsTheWholeBitmap) {
    // Bands of a few rows, each turned into its place as it comes, give the whole turned bitmap, in every
    // format, at ragged sizes, whatever the band height (even: bands of 4:2:0 start on even rows).
    for (const PixelFormat format : {PixelFormat::bgr24, PixelFormat::gray8, PixelFormat::ycbcr420}) {
        std::shared_ptr<Bitmap> source;
        // Both sizes are odd, so the last band is short for each band height below: 1, 7 and 11
        // rows for bands of 2, 16 and 30.
        ASSERT_EQ(Bitmap::create(131, 71, format, source), hr::ok);
        for (std::uint32_t i = 0; i < source->planeCount(); ++i) {
            const Plane& plane = source->plane(i);
            for (std::uint32_t y = 0; y < plane.height; ++y) {
                for (std::size_t x = 0; x < plane.rowBytes(); ++x) {
                    plane.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + i * 50) % 251);
                }
            }
        }
        for (const BitmapTransform transform : {BitmapTransform::rotate0, BitmapTransform::rotate90,
                                                BitmapTransform::rotate180, BitmapTransform::rotate270}) {
            std::shared_ptr<const Bitmap> whole;
            ASSERT_EQ(rotateBitmap(source, transform, whole), hr::ok);
            for (const std::uint32_t bandRows : {2u, 16u, 30u}) {
                SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", turn " +
                             std::to_string(static_cast<int>(transform)) + ", bands of " +
                             std::to_string(bandRows));
                std::shared_ptr<Bitmap> turned;
                // The target must exist at its turned size before the first band comes, because
                // the bands are written into it one after another.
                ASSERT_EQ(Bitmap::create(whole->width(), whole->height(), format, turned), hr::ok);
                for (std::uint32_t row = 0; row < source->height(); row += bandRows) {
                    // The full source height is passed along because a band's place depends on it.
                    // In a turn by 90 degrees source row r lands in column height - 1 - r, so the
                    // first band fills the right edge of the target.
                    rotateBandInto(source->band(row, std::min(bandRows, source->height() - row)),
                                   source->height(), transform, *turned);
                }
                for (std::uint32_t i = 0; i < whole->planeCount(); ++i) {
                    const Plane& expected = whole->plane(i);
                    const Plane& actual = turned->plane(i);
                    for (std::uint32_t y = 0; y < expected.height; ++y) {
                        // Compares the pixel bytes of a row and leaves out whatever lies behind
                        // them in the buffer.
                        ASSERT_EQ(std::memcmp(actual.row(y), expected.row(y), expected.rowBytes()), 0)
                            << "plane " << i << ", row " << y;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace pixmill::imaging
