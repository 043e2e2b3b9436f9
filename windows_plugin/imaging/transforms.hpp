#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/imaging/bitmap_source.hpp"

namespace pixmill::imaging {

// Clockwise quarter turns.
enum class BitmapTransform { rotate0, rotate90, rotate180, rotate270 };

enum class InterpolationMode {
    linear,  // triangle filter over the area each output pixel covers
    cubic,   // Catmull-Rom filter over that area: sharper
};

// Turns its source.
class IBitmapFlipRotator : public IBitmapSource {
  public:
    virtual HRESULT initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) = 0;
};

// Resizes its source by filtering: every output pixel is a weighted average of the source area it covers.
class IBitmapScaler : public IBitmapSource {
  public:
    virtual HRESULT initialize(std::shared_ptr<IBitmapSource> source, std::uint32_t width,
                               std::uint32_t height, InterpolationMode mode) = 0;
};

// Converts its source to another pixel format.
class IFormatConverter : public IBitmapSource {
  public:
    virtual HRESULT initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) = 0;
};

}  // namespace pixmill::imaging
