#pragma once

#include <memory>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"
#include "windows_plugin/imaging/row_reader.hpp"
#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// The bitmap turned clockwise by the transform (a quarter turn swaps width and height). rotate0 hands
// back the source itself.
HRESULT rotateBitmap(const std::shared_ptr<const Bitmap>& source, BitmapTransform transform,
                     std::shared_ptr<const Bitmap>& rotated);

// Turns the rows of one band of an image sourceHeight rows high into their place in the turned image,
// so that an image can be turned while its rows are read. turned: the image's size turned, its format.
void rotateBandInto(const Band& band, std::uint32_t sourceHeight, BitmapTransform transform,
                    const Bitmap& turned) noexcept;

}  // namespace pixmill::imaging
