#include "imaging_basics/cmyk.hpp"

namespace imaging_basics {

namespace {

// Each pixel is read whole before its 3 bytes are written, which keeps the conversion in place right:
// the output of pixel i never reaches past the input of pixel i.
template <int first, int last>
void convert(const std::uint8_t* cmyk, std::size_t pixelCount, std::uint8_t* out) noexcept {
    for (std::size_t index = 0; index < pixelCount; ++index, cmyk += 4, out += 3) {
        const unsigned cyan = cmyk[0];
        const unsigned magenta = cmyk[1];
        const unsigned yellow = cmyk[2];
        const unsigned black = cmyk[3];
        out[first] = invertedInkLevel(cyan, black);
        out[1] = invertedInkLevel(magenta, black);
        out[last] = invertedInkLevel(yellow, black);
    }
}

}  // namespace

void invertedCmykToRgb(const std::uint8_t* cmyk, std::size_t pixelCount, std::uint8_t* rgb) noexcept {
    convert<0, 2>(cmyk, pixelCount, rgb);
}

void invertedCmykToBgr(const std::uint8_t* cmyk, std::size_t pixelCount, std::uint8_t* bgr) noexcept {
    convert<2, 0>(cmyk, pixelCount, bgr);
}

}  // namespace imaging_basics
