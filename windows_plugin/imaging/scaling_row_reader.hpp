#pragma once

#include <memory>
#include <vector>

#include "windows_plugin/imaging/resampler.hpp"
#include "windows_plugin/imaging/row_reader.hpp"

namespace pixmill::imaging {

// Resizes the rows of another reader while they are read (see RowResampler): the source is read once
// from the top, as far as each band of the result needs, and only the source rows that the filter still
// needs are kept. Gives the same pixels as resample() on the whole image. YCbCr 4:4:4 comes out as 4:2:0:
// its chroma planes are first halved 2 by 2 as they come in (see halveRows), then resized like 4:2:0.
class ScalingRowReader final : public IRowReader {
  public:
    static constexpr std::uint32_t bandHeight = 16;

    // hr::invalidArgument for an empty size, hr::outOfMemory.
    [[nodiscard]] static PixelFormat resizedFormat(PixelFormat format) noexcept {
        return format == PixelFormat::ycbcr444 ? PixelFormat::ycbcr420 : format;
    }
    static HRESULT create(std::unique_ptr<IRowReader> source, std::uint32_t width, std::uint32_t height,
                          ResampleFilter filter, std::unique_ptr<IRowReader>& reader);

    [[nodiscard]] std::uint32_t width() const noexcept override { return _band->width(); }
    [[nodiscard]] std::uint32_t height() const noexcept override { return _height; }
    [[nodiscard]] PixelFormat format() const noexcept override { return _band->format(); }
    HRESULT next(Band& band) override;

  private:
    ScalingRowReader(std::unique_ptr<IRowReader> source, std::shared_ptr<Bitmap> band, std::uint32_t height,
                     std::vector<RowResampler> planes);
    // Plane i's row of image row y in the result.
    [[nodiscard]] std::uint32_t _planeRow(std::uint32_t plane, std::uint32_t y) const noexcept {
        return _band->format() == PixelFormat::ycbcr420 && plane > 0 ? y / 2 : y;
    }
    // Reads source bands until every plane has the rows that target rows up to lastRow need.
    HRESULT _readSourceFor(std::uint32_t lastRow);
    // Passes the next source row of a plane on: 4:4:4 chroma in halved pairs of rows.
    void _pushRow(std::uint32_t plane, const std::uint8_t* row);

    std::unique_ptr<IRowReader> _source;
    std::shared_ptr<Bitmap> _band;  // the rows handed out, at the top of this bitmap
    std::uint32_t _height;
    std::vector<RowResampler> _planes;
    std::uint32_t _nextRow{0};
    // 4:4:4 chroma: rows read so far, the upper row of a pair waiting for the lower one, the halved row.
    bool _halving{false};
    std::uint32_t _chromaRowsRead[3]{};
    std::vector<std::uint8_t> _upperRows[3];
    std::vector<std::uint8_t> _halvedRow;
};

}  // namespace pixmill::imaging
