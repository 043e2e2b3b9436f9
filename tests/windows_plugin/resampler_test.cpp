/*
 * Checks resample() in two ways: against a slow floating-point model written here, and against
 * results that are known without a model. The model filters one axis at a time, and a plane is
 * done by running it down the columns and then along the rows, as the tested code does. The tests
 * share helpers that create a bitmap and fill it byte by byte; the comparison then walks the
 * planes of source and target in parallel. The property tests look at a checkerboard, at flat
 * pictures and at a pair of formats that do not match.
 */
#include "windows_plugin/imaging/resampler.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace pixmill::imaging {
namespace {

// A failed creation is recorded as a test failure, but the function still returns, because the
// fatal ASSERT forms cannot be used in a function that returns a value.
std::shared_ptr<Bitmap> make(std::uint32_t width, std::uint32_t height, PixelFormat format) {
    std::shared_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::create(width, height, format, bitmap), hr::ok);
    return bitmap;
}

// The callback gets the plane index, then a byte offset within the row, then the row. The offset
// counts bytes, not pixels: in bgr24 offsets 3, 4 and 5 all belong to pixel 1. The fixed order of
// the calls matters to a callback that draws from a random generator.
template <typename Fill>
void fill(Bitmap& bitmap, Fill value) {
    for (std::uint32_t i = 0; i < bitmap.planeCount(); ++i) {
        const Plane& plane = bitmap.plane(i);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            for (std::uint32_t x = 0; x < plane.rowBytes(); ++x) {
                plane.row(y)[x] = value(i, x, y);
            }
        }
    }
}

// An independent, plain double-precision version of the same filtering, one axis at a time.
double kernel(ResampleFilter filter, double x) {
    x = std::fabs(x);
    if (filter == ResampleFilter::triangle) {
        return std::max(0.0, 1.0 - x);
    }
    // The Catmull-Rom cubic is 1 at distance 0 and 0 at distances 1 and 2, so at unchanged size it
    // returns the samples themselves. Between 1 and 2 it is negative, for example -0.0625 at 1.5,
    // which is why results can leave the byte range.
    if (x < 1.0) {
        return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    }
    return x < 2.0 ? -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0 : 0.0;
}

std::vector<double> referenceAxis(const std::vector<double>& in, std::size_t outSize, ResampleFilter filter) {
    const double scale = static_cast<double>(in.size()) / static_cast<double>(outSize);
    // When reducing, the kernel is widened by the ratio so that source samples between two output
    // centers still count. When enlarging it keeps its natural width and interpolates.
    const double stretch = std::max(1.0, scale);
    const double support = (filter == ResampleFilter::triangle ? 1.0 : 2.0) * stretch;
    std::vector<double> out(outSize);
    for (std::size_t i = 0; i < outSize; ++i) {
        // Samples sit at the middle of their cells, hence the halves. For 64 to 25 the scale is
        // 2.56, so output 0 has its center at 1.28; with the triangle the window runs from -1.28
        // to 3.84, and after the cut at 0 it covers samples 0 to 3.
        const double center = (static_cast<double>(i) + 0.5) * scale;
        double sum = 0.0;
        double weights = 0.0;
        for (long k = std::max(0L, static_cast<long>(std::floor(center - support)));
             k < std::min(static_cast<long>(in.size()), static_cast<long>(std::ceil(center + support)));
             ++k) {
            const double w = kernel(filter, (static_cast<double>(k) + 0.5 - center) / stretch);
            sum += w * in[static_cast<std::size_t>(k)];
            weights += w;
        }
        // Dividing by the weights actually used makes up for windows cut off at the borders, which
        // would otherwise darken the edges.
        out[i] = sum / weights;
    }
    return out;
}

// The reference result for one channel of one plane: columns first, then rows, with the byte rounding
// between the passes that the real one does.
std::vector<double> referencePlane(const Plane& plane, std::uint32_t channel, std::uint32_t width,
                                   std::uint32_t height, ResampleFilter filter) {
    // Indexed by source column first: columns[x][y] is source column x already filtered to the new
    // height, so the second pass gathers a row across the vectors.
    std::vector<std::vector<double>> columns(plane.width);
    for (std::uint32_t x = 0; x < plane.width; ++x) {
        std::vector<double> column(plane.height);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            column[y] = plane.row(y)[x * plane.channels + channel];
        }
        columns[x] = referenceAxis(column, height, filter);
    }
    std::vector<double> out(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::vector<double> row(plane.width);
        for (std::uint32_t x = 0; x < plane.width; ++x) {
            // The clamp matters as much as the rounding: Catmull-Rom overshoots at sharp edges,
            // and a byte buffer between the passes cannot carry values below 0 or above 255 into
            // the second one.
            row[x] = std::clamp(std::round(columns[x][y]), 0.0, 255.0);
        }
        const std::vector<double> filtered = referenceAxis(row, width, filter);
        for (std::uint32_t x = 0; x < width; ++x) {
            // Left unrounded, so the comparison measures the distance to the exact value, and the
            // last rounding of the tested code counts as part of the allowed error.
            out[std::size_t{y} * width + x] = std::clamp(filtered[x], 0.0, 255.0);
        }
    }
    return out;
}

struct ResampleCase {
    std::uint32_t fromWidth, fromHeight, toWidth, toHeight;
};

TEST(Resampler, MatchesAPlainReferenceForEveryLayoutAndFilter) {
    const std::vector<ResampleCase> cases = {
        {64, 48, 25, 19},   // uneven reduction
        {101, 77, 40, 30},  // odd sizes
        {50, 40, 48, 38},   // a slight reduction, as from a reduced DCT scale
        {80, 60, 80, 20},   // one axis only
        {30, 90, 10, 90},   // the other axis only
        {20, 10, 37, 23},   // enlarging (never asked by the pipeline, still right)
        {9, 400, 1, 37},    // down to a single column
    };
    // One generator with a fixed seed serves all cases in turn, so a run can be repeated, but
    // adding or reordering cases changes the pixels of those after them.
    std::mt19937 random(7);
    for (const PixelFormat format : {PixelFormat::bgr24, PixelFormat::gray8, PixelFormat::ycbcr420}) {
        for (const ResampleFilter filter : {ResampleFilter::triangle, ResampleFilter::catmullRom}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::to_string(static_cast<int>(format)) + "/" +
                             std::to_string(static_cast<int>(filter)) + ": " + std::to_string(c.fromWidth) +
                             "x" + std::to_string(c.fromHeight) + " to " + std::to_string(c.toWidth) + "x" +
                             std::to_string(c.toHeight));
                const auto source = make(c.fromWidth, c.fromHeight, format);
                fill(*source, [&](std::uint32_t, std::uint32_t, std::uint32_t) {
                    return static_cast<std::uint8_t>(random() % 256);
                });
                const auto target = make(c.toWidth, c.toHeight, format);
                ASSERT_EQ(resample(*source, *target, filter), hr::ok);
                // The largest error is gathered over all planes and channels, giving one
                // expectation per case instead of one per pixel.
                double worst = 0.0;
                for (std::uint32_t i = 0; i < source->planeCount(); ++i) {
                    const Plane& in = source->plane(i);
                    const Plane& out = target->plane(i);
                    for (std::uint32_t channel = 0; channel < in.channels; ++channel) {
                        // The target size comes from the plane, not from the case, since the
                        // chroma planes of 4:2:0 are smaller than the picture.
                        const auto expected = referencePlane(in, channel, out.width, out.height, filter);
                        for (std::uint32_t y = 0; y < out.height; ++y) {
                            for (std::uint32_t x = 0; x < out.width; ++x) {
                                worst = std::max(worst, std::fabs(out.row(y)[x * out.channels + channel] -
                                                                  expected[std::size_t{y} * out.width + x]));
                            }
                        }
                    }
                }
                EXPECT_LE(worst, 2.0);  // rounding of the fixed-point weights and between the passes
            }
        }
    }
}

TEST(Resampler, AveragesFineDetailInsteadOfPickingPixels) {
    // A one-pixel checkerboard shrunk by 2.5: point sampling would give black and white, a filter gray.
    for (const ResampleFilter filter : {ResampleFilter::triangle, ResampleFilter::catmullRom}) {
        for (const PixelFormat format : {PixelFormat::bgr24, PixelFormat::gray8}) {
            const auto source = make(100, 100, format);
            fill(*source, [&](std::uint32_t, std::uint32_t x, std::uint32_t y) {
                // Turns the byte offset back into a pixel column, so the three channels of a bgr24
                // pixel get the same value and the pattern alternates by pixel.
                const std::uint32_t column = x / (format == PixelFormat::bgr24 ? 3 : 1);
                return static_cast<std::uint8_t>((column + y) % 2 == 0 ? 0 : 255);
            });
            const auto target = make(40, 40, format);
            ASSERT_EQ(resample(*source, *target, filter), hr::ok);
            // The outer two rows are left out, and at least two pixels at the left and right,
            // because a window cut off at the border holds an uneven share of black and white.
            // Inside, the mean of 0 and 255 is 127.5, hence 128 with some room for ripple.
            for (std::uint32_t y = 2; y < 38; ++y) {
                for (std::uint32_t x = 6; x < 38 * (format == PixelFormat::bgr24 ? 3 : 1); ++x) {
                    EXPECT_NEAR(target->row(y)[x], 128, 20) << x << "," << y;
                }
            }
        }
    }
}

// Exact equality holds only if the weights of an output sample add up to exactly one after
// conversion to fixed point. Levels 1 and 254 show an error of one step in either direction, which
// the clamp could hide at 0 and 255.
TEST(Resampler, KeepsFlatAreasExactlyFlat) {
    for (const ResampleFilter filter : {ResampleFilter::triangle, ResampleFilter::catmullRom}) {
        for (const std::uint8_t level :
             {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{128}, std::uint8_t{254}, std::uint8_t{255}}) {
            const auto source = make(333, 222, PixelFormat::ycbcr420);
            fill(*source, [&](std::uint32_t, std::uint32_t, std::uint32_t) { return level; });
            const auto target = make(121, 81, PixelFormat::ycbcr420);
            ASSERT_EQ(resample(*source, *target, filter), hr::ok);
            for (std::uint32_t i = 0; i < 3; ++i) {
                const Plane& plane = target->plane(i);
                for (std::uint32_t y = 0; y < plane.height; ++y) {
                    for (std::uint32_t x = 0; x < plane.width; ++x) {
                        ASSERT_EQ(plane.row(y)[x], level) << i << ": " << x << "," << y;
                    }
                }
            }
        }
    }
}

// Both bitmaps are valid and the sizes are an ordinary halving, so the format is the one reason
// left for the refusal.
TEST(Resampler, RefusesDifferentFormats) {
    const auto source = make(10, 10, PixelFormat::bgr24);
    const auto target = make(5, 5, PixelFormat::gray8);
    EXPECT_EQ(resample(*source, *target, ResampleFilter::triangle), hr::invalidArgument);
}

}  // namespace
}  // namespace pixmill::imaging
