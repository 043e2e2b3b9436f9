#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging_basics {

// CMYK pixels as Adobe applications store them in JPEG files (inverted: 255 is no ink, 0 full ink) to
// RGB or BGR, without a colour profile: each channel is its ink level times the black level, over 255,
// rounded to the nearest value (full and no ink stay exact; truncating would darken every colour by half a
// level on average).
//
// cmyk holds pixelCount pixels of 4 bytes, out receives pixelCount pixels of 3 bytes; out may be cmyk
// itself (the conversion in place), but no other overlap.
void invertedCmykToRgb(const std::uint8_t* cmyk, std::size_t pixelCount, std::uint8_t* rgb) noexcept;
void invertedCmykToBgr(const std::uint8_t* cmyk, std::size_t pixelCount, std::uint8_t* bgr) noexcept;

// One channel: an inverted ink level and the inverted black level.
constexpr std::uint8_t invertedInkLevel(unsigned ink, unsigned black) noexcept {
    return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

}  // namespace imaging_basics
