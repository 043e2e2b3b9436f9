#pragma once

#include <cstddef>

#include "src/features/image_processing/data/imaging/raster_image.hpp"

namespace quorvel {

// Stored pixels seen through an EXIF orientation (1 to 8, as the EXIF standard defines them): the image
// as it is meant to be shown, without moving a pixel. Width and height swap for orientations 5 to 8. Any
// other orientation value counts as 1.
//
// The same view turns an image a quarter or a half turn: orientation 6 is a quarter turn clockwise,
// 3 a half turn, 8 a quarter turn counter-clockwise.
class OrientedView {
  public:
    OrientedView(RasterView stored, int orientation);

    [[nodiscard]] int width() const { return _swapsAxes() ? _stored.height : _stored.width; }
    [[nodiscard]] int height() const { return _swapsAxes() ? _stored.width : _stored.height; }
    [[nodiscard]] const RasterView& stored() const { return _stored; }
    [[nodiscard]] int orientation() const { return _orientation; }

    // Byte offset, in the stored pixels, of the pixel shown at (x, y).
    [[nodiscard]] std::size_t storedOffset(int x, int y) const;

  private:
    [[nodiscard]] bool _swapsAxes() const { return _orientation >= 5; }

    RasterView _stored;
    int _orientation;
};

}  // namespace quorvel
