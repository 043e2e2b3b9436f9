/*
 * Gathers the bands of a row reader into one bitmap, with copyBand placing each band and
 * readAllRows handing the bitmap over only once the bands have covered the full height without a
 * gap.
 */
#include "windows_plugin/imaging/row_reader.hpp"

#include <cstring>

namespace pixmill::imaging {

void copyBand(const Band& band, const Bitmap& bitmap) noexcept {
    const Band target = bitmap.band(band.firstRow, band.rowCount);
    for (std::uint32_t i = 0; i < bitmap.planeCount(); ++i) {
        const Plane& from = band.planes[i];
        const Plane& to = target.planes[i];
        for (std::uint32_t y = 0; y < from.height; ++y) {
            std::memcpy(to.row(y), from.row(y), from.rowBytes());
        }
    }
}

HRESULT readAllRows(IRowReader& rows, std::shared_ptr<Bitmap>& bitmap) {
    std::shared_ptr<Bitmap> made;
    HRESULT result = Bitmap::create(rows.width(), rows.height(), rows.format(), made);
    if (failed(result)) {
        return result;
    }
    std::uint32_t read = 0;
    for (Band band; succeeded(result = rows.next(band)) && band.rowCount > 0;) {
        // Bands must join up from row 0: after rows 0 to 15, the next has to start at 16. Since
        // read never exceeds the height, the subtraction cannot wrap.
        if (band.firstRow != read || band.rowCount > rows.height() - read) {
            return hr::unexpected;
        }
        copyBand(band, *made);
        read += band.rowCount;
    }
    if (failed(result)) {
        return result;
    }
    if (read != rows.height()) {
        return hr::unexpected;
    }
    made->completeLumaPadding();
    bitmap = std::move(made);
    return hr::ok;
}

}  // namespace pixmill::imaging
