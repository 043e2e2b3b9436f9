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
    // The source's pixels as a bitmap (the libjpeg-turbo backend keeps no copy: the source stands for its
    // bitmap, made when it is read, see TurboImagingFactory).
    virtual HRESULT createBitmapFromSource(std::shared_ptr<IBitmapSource> source,
                                           std::shared_ptr<IBitmapSource>& bitmap) = 0;
    // The source's pixels kept, for several consumers to read without the source being rendered again
    // (both outputs of a photo from one decode): over WIC made and kept now; over libjpeg-turbo kept while
    // the first consumer reads them (see KeptBitmap).
    virtual HRESULT createKeptBitmap(std::shared_ptr<IBitmapSource> source,
                                     std::shared_ptr<IBitmapSource>& bitmap) = 0;
    virtual HRESULT createBitmapScaler(std::shared_ptr<IBitmapScaler>& scaler) = 0;
    virtual HRESULT createFormatConverter(std::shared_ptr<IFormatConverter>& converter) = 0;
    // An output stream to initialise with a file name (see IOutputStream).
    virtual HRESULT createStream(std::shared_ptr<IOutputStream>& stream) = 0;
    virtual HRESULT createEncoder(ContainerFormat format, std::shared_ptr<IBitmapEncoder>& encoder) = 0;
};

// The factory of this build's backend: on Windows the Windows Imaging Component (imaging/wic/; COM is
// initialised for the calling thread until the factory and all its objects are gone), elsewhere JPEG
// decoding and encoding with libjpeg-turbo and the rest in plain C++ (imaging/turbo/). A failure is that
// of creating the backend's factory.
HRESULT createImagingFactory(std::unique_ptr<IImagingFactory>& factory);

}  // namespace pixmill::imaging
