/*
 * Sets up WIC's rotator, scaler and format converter over any layer source. Each initialize
 * follows the same path: refuse a null source, turn the source into a WIC one with wicSourceOf,
 * initialise the WIC object on it, and only then publish that object as _source. The size, format
 * and row operations inherited from WicSource read _source, so they answer hr::notInitialized
 * until an initialize has succeeded.
 */
#include "windows_plugin/imaging/wic/wic_transforms.hpp"

namespace pixmill::imaging::wic {

namespace {

// Gives the clockwise WIC rotation of the same angle; a value outside the four cases ends as no
// rotation.
WICBitmapTransformOptions wicTransform(BitmapTransform transform) noexcept {
    switch (transform) {
        case BitmapTransform::rotate90:
            return WICBitmapTransformRotate90;
        case BitmapTransform::rotate180:
            return WICBitmapTransformRotate180;
        case BitmapTransform::rotate270:
            return WICBitmapTransformRotate270;
        case BitmapTransform::rotate0:
            break;
    }
    return WICBitmapTransformRotate0;
}

}  // namespace

HRESULT WicBitmapFlipRotator::initialize(std::shared_ptr<IBitmapSource> source, BitmapTransform transform) {
    if (!source) {
        return hr::invalidArgument;
    }
    ComPtr<IWICBitmapSource> input;
    if (const HRESULT result = wicSourceOf(*_context, *source, input); failed(result)) {
        return result;
    }
    if (const HRESULT result = _rotator->Initialize(input.Get(), wicTransform(transform)); failed(result)) {
        return result;
    }
    // Set last, so that a failure above leaves _source as it was and a half-prepared rotator is
    // not readable through the base class.
    _source = _rotator;
    return hr::ok;
}

HRESULT WicBitmapScaler::initialize(std::shared_ptr<IBitmapSource> source, std::uint32_t width,
                                    std::uint32_t height, InterpolationMode mode) {
    if (!source) {
        return hr::invalidArgument;
    }
    ComPtr<IWICBitmapSource> input;
    if (const HRESULT result = wicSourceOf(*_context, *source, input); failed(result)) {
        return result;
    }
    // Linear is the only mode tested for; every other value becomes cubic.
    const WICBitmapInterpolationMode wicMode = mode == InterpolationMode::linear
                                                   ? WICBitmapInterpolationModeLinear
                                                   : WICBitmapInterpolationModeCubic;
    if (const HRESULT result = _scaler->Initialize(input.Get(), width, height, wicMode); failed(result)) {
        return result;
    }
    _source = _scaler;
    return hr::ok;
}

HRESULT WicFormatConverter::initialize(std::shared_ptr<IBitmapSource> source, PixelFormat format) {
    if (!source) {
        return hr::invalidArgument;
    }
    WICPixelFormatGUID guid{};
    // The format is mapped before the source is touched, because wicSourceOf may render a whole
    // image, which would be wasted on a format that WIC is not asked for here.
    if (const HRESULT result = wicPixelFormat(format, guid); failed(result)) {
        return result;
    }
    ComPtr<IWICBitmapSource> input;
    if (const HRESULT result = wicSourceOf(*_context, *source, input); failed(result)) {
        return result;
    }
    if (const HRESULT result = _converter->Initialize(input.Get(), guid, WICBitmapDitherTypeNone, nullptr,
                                                      0.0, WICBitmapPaletteTypeCustom);
        failed(result)) {
        return result;
    }
    _source = _converter;
    return hr::ok;
}

}  // namespace pixmill::imaging::wic
