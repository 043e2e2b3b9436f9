/*
 * Resizes an image band by band, pulling from the source only when a result band needs more rows.
 * A call to next() works out its last row, has _readSourceFor push source bands through _pushRow
 * into one resampler per plane, then produces the result rows into a single reused bitmap. Because
 * the next band overwrites that bitmap, a band has to be used before another is asked for. Rows
 * are pushed and produced strictly from the top down.
 */
#include "windows_plugin/imaging/scaling_row_reader.hpp"

#include <algorithm>
#include <cstring>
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
    try {
        // Chroma planes of 4:2:0 have half the size (rounded up), in the result and in what is resized
        // (4:4:4 chroma is halved first).
        const bool halfChroma = band->format() == PixelFormat::ycbcr420;
        std::vector<RowResampler> planes;
        planes.reserve(band->planeCount());
        for (std::uint32_t i = 0; i < band->planeCount(); ++i) {
            const auto size = [&](std::uint32_t pixels) {
                // Rounding up keeps the chroma of an odd last column or row: 5 pixels give 5 / 2 +
                // 5 % 2 = 3.
                return halfChroma && i > 0 ? pixels / 2 + pixels % 2 : pixels;
            };
            planes.emplace_back(size(source->width()), size(source->height()), size(width), size(height),
                                band->plane(i).channels, filter);
        }
        // The format and the width are read here because source is moved into the new reader
        // below.
        const bool halving = source->format() == PixelFormat::ycbcr444;
        const std::uint32_t sourceWidth = source->width();
        std::unique_ptr<ScalingRowReader> made(
            new ScalingRowReader(std::move(source), std::move(band), height, std::move(planes)));
        if (halving) {
            made->_halving = true;
            made->_upperRows[1].resize(sourceWidth);
            made->_upperRows[2].resize(sourceWidth);
            made->_halvedRow.resize(sourceWidth / 2 + 1);
        }
        reader = std::move(made);
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    }
    return hr::ok;
}

ScalingRowReader::ScalingRowReader(std::unique_ptr<IRowReader> source, std::shared_ptr<Bitmap> band,
                                   std::uint32_t height, std::vector<RowResampler> planes)
    : _source(std::move(source)), _band(std::move(band)), _height(height), _planes(std::move(planes)) {}

void ScalingRowReader::_pushRow(std::uint32_t plane, const std::uint8_t* row) {
    if (!_halving || plane == 0) {
        _planes[plane].pushRow(row);
        return;
    }
    // Each chroma plane counts its own rows, because a band delivers all rows of one plane before
    // those of the next.
    const std::uint32_t index = _chromaRowsRead[plane]++;
    const std::uint32_t width = _source->width();
    std::vector<std::uint8_t>& upper = _upperRows[plane];
    // Of 5 source rows, rows 0 and 2 wait, rows 1 and 3 complete their pairs, and row 4 has no row
    // below it, so it goes on at once.
    if (index % 2 == 0 && index + 1 < _source->height()) {
        std::memcpy(upper.data(), row, width);  // waits for the row below it
        return;
    }
    // The lower row of a pair, or a last row alone, which pairs with itself.
    halveRows(index % 2 == 0 ? row : upper.data(), row, width, _halvedRow.data());
    _planes[plane].pushRow(_halvedRow.data());
}

HRESULT ScalingRowReader::_readSourceFor(std::uint32_t lastRow) {
    const auto needsMore = [&] {
        for (std::uint32_t i = 0; i < _planes.size(); ++i) {
            // Row numbers start at 0: with 8 rows pushed, row 7 is there and row 8 is not.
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
            // The whole band is pushed even if fewer rows would do, as it is valid only until the
            // source's next call.
            for (std::uint32_t i = 0; i < _planes.size(); ++i) {
                for (std::uint32_t y = 0; y < band.planes[i].height; ++y) {
                    _pushRow(i, band.planes[i].row(y));
                }
            }
        } catch (const std::bad_alloc&) {
            return hr::outOfMemory;
        }
    }
    return hr::ok;
}

HRESULT ScalingRowReader::next(Band& band) {
    // _nextRow stops at _height, so after the last band this is 0 and later calls give the empty
    // band.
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
            // With a height of 21 the second band has rows 16 to 20: 4:2:0 chroma then produces
            // its rows 8 to 10 and writes them to rows 0 to 2 of the bitmap.
            for (std::uint32_t y = first; y <= _planeRow(i, lastRow); ++y) {
                _planes[i].produceRow(y, out.row(y - first));
            }
        }
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    }
    band = _band->band(0, rows);
    // The bitmap numbers its rows from 0, so the band gets its place in the whole image here.
    band.firstRow = _nextRow;
    _nextRow += rows;
    return hr::ok;
}

}  // namespace pixmill::imaging
