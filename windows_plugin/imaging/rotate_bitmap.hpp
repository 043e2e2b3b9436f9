#pragma once

#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"
#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// The bitmap turned clockwise by the transform (a quarter turn swaps width and height). rotate0 hands
// back the source itself.
HRESULT rotateBitmap(const std::shared_ptr<const Bitmap>& source, BitmapTransform transform,
                     std::shared_ptr<const Bitmap>& rotated);

}  // namespace pixmill::imaging
