#pragma once

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"

namespace pixmill::imaging {

enum class ResampleFilter {
    triangle,    // support 1: a weighted average, soft
    catmullRom,  // support 2, Keys' cubic with a = -0.5: sharper, slight overshoot (clamped)
};

// Resizes source into target (same pixel format, any sizes; planes one by one) by separable convolution.
// When shrinking, the filter is stretched by the reduction factor, so every target pixel averages the
// whole source area it covers (no point sampling, no aliasing of fine detail). Works row by row: vertical
// filter into one row, then horizontal filter into the target, in 14-bit fixed point. hr::ok,
// hr::invalidArgument (formats differ) or hr::outOfMemory.
HRESULT resample(const Bitmap& source, Bitmap& target, ResampleFilter filter);

}  // namespace pixmill::imaging
