#pragma once

#include "src/features/image_processing/data/imaging/oriented_view.hpp"
#include "src/features/image_processing/data/imaging/raster_image.hpp"

namespace quorvel {

// Resamples the oriented view to width x height (both at least 1) by nearest neighbour: the output pixel
// (x, y) takes the shown pixel (floor(x * w / width), floor(y * h / height)), w and h being the view's
// size. At the view's own size this copies it in its shown layout.
RasterImage resampleNearest(const OrientedView& source, int width, int height);

}  // namespace quorvel
