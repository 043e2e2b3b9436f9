/*
 * Converts pixels of inverted CMYK to RGB and to BGR and compares them with one shared table. Each
 * pixel is first converted alone, the BGR expectation being the RGB one mirrored; then the whole
 * table is joined into a single row that is converted over itself.
 */
#include "imaging_basics/cmyk.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace imaging_basics {
namespace {

// Inverted CMYK (255: no ink) and the RGB each gives.
struct Pixel {
    const char* name;
    std::array<std::uint8_t, 4> cmyk;
    std::array<std::uint8_t, 3> rgb;
};

const std::vector<Pixel> pixels = {
    {"no ink", {255, 255, 255, 255}, {255, 255, 255}},
    {"full black", {255, 255, 255, 0}, {0, 0, 0}},
    {"full cyan, magenta and yellow", {0, 0, 0, 255}, {0, 0, 0}},
    {"green: cyan and yellow", {0, 255, 0, 255}, {0, 255, 0}},
    {"half black", {255, 200, 100, 128}, {128, 100, 50}},  // 128, 100.39, 50.2
    // 1 * 128 / 255 = 0.502 is rounded to 1 (truncated, it would be 0), 1.506 to 2, 127.498 to 127.
    {"halves of a level", {1, 3, 254, 128}, {1, 2, 127}},
    {"near whole levels", {254, 2, 127, 254}, {253, 2, 127}},  // 253.004, 1.992, 126.502
};

TEST(Cmyk, EachChannelIsItsInkTimesTheBlackRoundedToTheNearestLevel) {
    for (const Pixel& pixel : pixels) {
        SCOPED_TRACE(pixel.name);
        std::array<std::uint8_t, 3> rgb{};
        invertedCmykToRgb(pixel.cmyk.data(), 1, rgb.data());
        EXPECT_EQ(rgb, pixel.rgb);
        std::array<std::uint8_t, 3> bgr{};
        invertedCmykToBgr(pixel.cmyk.data(), 1, bgr.data());
        EXPECT_EQ(bgr, (std::array<std::uint8_t, 3>{pixel.rgb[2], pixel.rgb[1], pixel.rgb[0]}));
    }
}

TEST(Cmyk, ConvertsRowsInPlace) {
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> expected;
    for (const Pixel& pixel : pixels) {
        row.insert(row.end(), pixel.cmyk.begin(), pixel.cmyk.end());
        expected.insert(expected.end(), pixel.rgb.begin(), pixel.rgb.end());
    }
    // Pixel i is read from bytes 4i to 4i + 3 and written to bytes 3i to 3i + 2, so the output
    // never reaches the input of a later pixel.
    invertedCmykToRgb(row.data(), pixels.size(), row.data());
    // Seven pixels shrink from 28 bytes to 21; the last 7 are leftovers to drop before comparing.
    row.resize(expected.size());
    EXPECT_EQ(row, expected);
}

}  // namespace
}  // namespace imaging_basics
