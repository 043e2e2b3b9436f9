/*
 * Steps down the rows of a bitmap: 40 rows give bands of 16, 16, 8, then 0.
 */
#include "windows_plugin/imaging/bitmap_row_reader.hpp"

#include <algorithm>

namespace pixmill::imaging {

HRESULT BitmapRowReader::next(Band& band) {
    const std::uint32_t rows = std::min(bandHeight, _bitmap->height() - _nextRow);
    band = _bitmap->band(_nextRow, rows);
    _nextRow += rows;
    return hr::ok;
}

}  // namespace pixmill::imaging
