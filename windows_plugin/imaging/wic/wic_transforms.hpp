/*
 * Declares the WIC versions of the layer's three transforms. Each is built around a WIC object
 * that is already created but not yet initialised, and starts with an empty _source in its
 * WicSource base. A successful initialize points _source at that same object, after which the
 * transform can be read or handed to another one as its input.
 */
#pragma once

#include "windows_plugin/imaging/transforms.hpp"
#include "windows_plugin/imaging/wic/wic_source.hpp"

namespace pixmill::imaging::wic {

// WIC's flip-rotator (IWICImagingFactory::CreateBitmapFlipRotator).
class WicBitmapFlipRotator final : public WicSource<IBitmapFlipRotator> {
  public:
    WicBitmapFlipRotator(WicContextPtr context, ComPtr<IWICBitmapFlipRotator> rotator)
        : WicSource(std::move(context)), _rotator(std::move(rotator)) {}

    HRESULT initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) override;

  private:
    // Kept under its own interface because Initialize is not part of IWICBitmapSource, the type of
    // the base's _source. As a member of the derived class it is released before the base's
    // _context.
    ComPtr<IWICBitmapFlipRotator> _rotator;
};

// WIC's scaler (IWICImagingFactory::CreateBitmapScaler); linear and cubic are WIC's modes of those names.
class WicBitmapScaler final : public WicSource<IBitmapScaler> {
  public:
    WicBitmapScaler(WicContextPtr context, ComPtr<IWICBitmapScaler> scaler)
        : WicSource(std::move(context)), _scaler(std::move(scaler)) {}

    HRESULT initialize(std::shared_ptr<IBitmapSource> source, std::uint32_t width, std::uint32_t height,
                       InterpolationMode mode) override;

  private:
    ComPtr<IWICBitmapScaler> _scaler;
};

// WIC's format converter (IWICImagingFactory::CreateFormatConverter): no dithering, no palette, alpha
// threshold 0.
class WicFormatConverter final : public WicSource<IFormatConverter> {
  public:
    WicFormatConverter(WicContextPtr context, ComPtr<IWICFormatConverter> converter)
        : WicSource(std::move(context)), _converter(std::move(converter)) {}

    HRESULT initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) override;

  private:
    ComPtr<IWICFormatConverter> _converter;
};

}  // namespace pixmill::imaging::wic
