#include "windows_plugin/imaging/scaling_row_reader.hpp"

#include <algorithm>
#include <new>
#include <utility>

namespace pixmill::imaging {

HRESULT ScalingRowReader::create(std::unique_ptr<IRowReader> source, std::uint32_t width,
                                 std::uint32_t height, ResampleFilter filter,
                                 std::unique_ptr<IRowReader>& reader) {
    if (!source || width == 0 || height == 0) {
        return hr::invalidArgument;
    }
    std::shared_ptr<Bitmap> band;
    if (const HRESULT result =
            Bitmap::create(width, std::min(bandHeight, height), resizedFormat(source->format()), band);
        failed(result)) {
        return result;
    }
    std::vector<RowResampler> planes;
    try {
        const std::uint32_t planeCount = band->planeCount();
        planes.reserve(planeCount);
        for (std::uint32_t i = 0; i < planeCount; ++i) {
            // Chroma planes of 4:2:0 have half the size (rounded up), in the source and in the result.
            const auto planeSize = [i](PixelFormat format, std::uint32_t size) {
                return format == PixelFormat::ycbcr420 && i > 0 ? size / 2 + size % 2 : size;
            };
            planes.emplace_back(planeSize(source->format(), source->width()),
                                planeSize(source->format(), source->height()),
                                planeSize(band->format(), width), planeSize(band->format(), height),
                                band->plane(i).channels, filter);
        }
        reader.reset(new ScalingRowReader(std::move(source), std::move(band), height, std::move(planes)));
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    }
    return hr::ok;
}

ScalingRowReader::ScalingRowReader(std::unique_ptr<IRowReader> source, std::shared_ptr<Bitmap> band,
                                   std::uint32_t height, std::vector<RowResampler> planes)
    : _source(std::move(source)), _band(std::move(band)), _height(height), _planes(std::move(planes)) {}

HRESULT ScalingRowReader::_readSourceFor(std::uint32_t lastRow) {
    const auto needsMore = [&] {
        for (std::uint32_t i = 0; i < _planes.size(); ++i) {
            if (_planes[i].lastSourceRow(_planeRow(i, lastRow)) >= _planes[i].rowsPushed()) {
                return true;
            }
        }
        return false;
    };
    while (needsMore()) {
        Band band;
        if (const HRESULT result = _source->next(band); failed(result)) {
            return result;
        }
        if (band.rowCount == 0) {
            return hr::unexpected;  // the source ended before its height
        }
        try {
            for (std::uint32_t i = 0; i < _planes.size(); ++i) {
                for (std::uint32_t y = 0; y < band.planes[i].height; ++y) {
                    _planes[i].pushRow(band.planes[i].row(y));
                }
            }
        } catch (const std::bad_alloc&) {
            return hr::outOfMemory;
        }
    }
    return hr::ok;
}

HRESULT ScalingRowReader::next(Band& band) {
    const std::uint32_t rows = std::min(bandHeight, _height - _nextRow);
    if (rows == 0) {
        band = _band->band(0, 0);
        band.firstRow = _height;
        return hr::ok;
    }
    const std::uint32_t lastRow = _nextRow + rows - 1;
    if (const HRESULT result = _readSourceFor(lastRow); failed(result)) {
        return result;
    }
    try {
        for (std::uint32_t i = 0; i < _planes.size(); ++i) {
            const Plane& out = _band->plane(i);
            const std::uint32_t first = _planeRow(i, _nextRow);
            for (std::uint32_t y = first; y <= _planeRow(i, lastRow); ++y) {
                _planes[i].produceRow(y, out.row(y - first));
            }
        }
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    }
    band = _band->band(0, rows);
    band.firstRow = _nextRow;
    _nextRow += rows;
    return hr::ok;
}

}  // namespace pixmill::imaging
