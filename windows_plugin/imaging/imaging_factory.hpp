#pragma once

#include <filesystem>
#include <memory>

#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/encoder.hpp"
#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill::imaging {

// Makes every object of the imaging layer. One factory per call; nothing is shared between factories.
class IImagingFactory {
  public:
    virtual ~IImagingFactory() = default;

    // Opens an image file; the decoder is chosen from the content, not from the name. A missing file is
    // hr::fileNotFound (hr::pathNotFound when a folder on the way is missing), content that no decoder
    // reads hr::componentNotFound, a damaged header hr::badHeader.
    virtual HRESULT createDecoderFromFilename(const std::filesystem::path& path,
                                              std::shared_ptr<IBitmapDecoder>& decoder) = 0;
    virtual HRESULT createBitmapFlipRotator(std::shared_ptr<IBitmapFlipRotator>& rotator) = 0;
    // The source's pixels as a bitmap: the same pixels, made when they are read (see
    // TurboImagingFactory for why no copy is kept).
    virtual HRESULT createBitmapFromSource(std::shared_ptr<IBitmapSource> source,
                                           std::shared_ptr<IBitmapSource>& bitmap) = 0;
    virtual HRESULT createBitmapScaler(std::shared_ptr<IBitmapScaler>& scaler) = 0;
    virtual HRESULT createFormatConverter(std::shared_ptr<IFormatConverter>& converter) = 0;
    virtual HRESULT createStream(std::shared_ptr<IStream>& stream) = 0;
    virtual HRESULT createEncoder(ContainerFormat format, std::shared_ptr<IBitmapEncoder>& encoder) = 0;
};

// The factory of this build: JPEG decoding and encoding with libjpeg-turbo, the rest in plain C++.
HRESULT createImagingFactory(std::unique_ptr<IImagingFactory>& factory);

}  // namespace pixmill::imaging
