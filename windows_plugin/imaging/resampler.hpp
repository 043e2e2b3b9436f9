#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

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

// Two rows of a plane averaged 2 by 2 into one row of half the width (an odd last column is averaged with
// itself); `second` may be `first` for an odd last row. As JPEG halves chroma for 4:2:0.
void halveRows(const std::uint8_t* first, const std::uint8_t* second, std::uint32_t width, std::uint8_t* out);

struct PlaneFilter;

// The same resize of one plane for rows that arrive from the top one by one: each target row is made as
// soon as the source rows it needs are in, and only those rows are kept. Gives the same pixels as
// resample(). Memory errors throw std::bad_alloc.
class RowResampler {
  public:
    RowResampler(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t targetWidth,
                 std::uint32_t targetHeight, std::uint32_t channels, ResampleFilter filter);
    ~RowResampler();
    RowResampler(RowResampler&&) noexcept;
    RowResampler& operator=(RowResampler&&) = delete;

    // The last source row that target row y needs.
    [[nodiscard]] std::uint32_t lastSourceRow(std::uint32_t y) const;
    // Takes a copy of the next source row.
    void pushRow(const std::uint8_t* row);
    [[nodiscard]] std::uint32_t rowsPushed() const noexcept { return _rowsPushed; }
    // Target row y, once the rows it needs are in; target rows go in order, each once. out has the
    // target's row bytes.
    void produceRow(std::uint32_t y, std::uint8_t* out);

  private:
    std::unique_ptr<PlaneFilter> _filter;
    std::vector<std::uint32_t> _keepFrom;           // per target row: the first source row still needed
    std::deque<std::vector<std::uint8_t>> _kept;    // source rows _firstKept, _firstKept + 1, ...
    std::vector<std::vector<std::uint8_t>> _spare;  // row buffers for reuse
    std::uint32_t _firstKept{0};
    std::uint32_t _rowsPushed{0};
};

}  // namespace pixmill::imaging
