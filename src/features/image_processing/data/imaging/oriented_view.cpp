#include "src/features/image_processing/data/imaging/oriented_view.hpp"

namespace quorvel {

OrientedView::OrientedView(RasterView stored, int orientation)
    : _stored(stored), _orientation(orientation >= 1 && orientation <= 8 ? orientation : 1) {}

std::size_t OrientedView::storedOffset(int x, int y) const {
    const int lastColumn = _stored.width - 1;
    const int lastRow = _stored.height - 1;
    int storedX = x;
    int storedY = y;
    switch (_orientation) {
        case 2:  // mirrored left to right
            storedX = lastColumn - x;
            break;
        case 3:  // half turn
            storedX = lastColumn - x;
            storedY = lastRow - y;
            break;
        case 4:  // mirrored top to bottom
            storedY = lastRow - y;
            break;
        case 5:  // transposed
            storedX = y;
            storedY = x;
            break;
        case 6:  // stored a quarter turn counter-clockwise: shown turned clockwise
            storedX = y;
            storedY = lastRow - x;
            break;
        case 7:  // transversed
            storedX = lastColumn - y;
            storedY = lastRow - x;
            break;
        case 8:  // stored a quarter turn clockwise: shown turned counter-clockwise
            storedX = lastColumn - y;
            storedY = x;
            break;
        default:
            break;
    }
    return static_cast<std::size_t>(storedY) * _stored.stride() +
           static_cast<std::size_t>(storedX) * rasterChannels;
}

}  // namespace quorvel
