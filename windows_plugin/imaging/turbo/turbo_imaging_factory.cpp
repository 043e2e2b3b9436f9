/*
 * Hands out imaging objects built inside the process, with JPEG handled by JpegDecoder and
 * JpegEncoder. A caller gets the factory from createImagingFactory, asks it for a decoder,
 * transforms, a stream and an encoder, and connects them itself. The factory has no fields, so its
 * methods can be called in any order and the objects share nothing through it. Results come back
 * through the reference parameter, which is written only on the way to hr::ok.
 */
#include "windows_plugin/imaging/bitmap_flip_rotator.hpp"
#include "windows_plugin/imaging/bitmap_scaler.hpp"
#include "windows_plugin/imaging/file_stream.hpp"
#include "windows_plugin/imaging/format_converter.hpp"
#include "windows_plugin/imaging/imaging_factory.hpp"
#include "windows_plugin/imaging/kept_bitmap.hpp"
#include "windows_plugin/imaging/turbo/jpeg_decoder.hpp"
#include "windows_plugin/imaging/turbo/jpeg_encoder.hpp"

namespace pixmill::imaging {

namespace {

class TurboImagingFactory final : public IImagingFactory {
  public:
    HRESULT createDecoderFromFilename(const std::filesystem::path& path,
                                      std::shared_ptr<IBitmapDecoder>& decoder) override {
        return JpegDecoder::createFromFilename(path, decoder);
    }
    HRESULT createBitmapFlipRotator(std::shared_ptr<IBitmapFlipRotator>& rotator) override {
        rotator = std::make_shared<BitmapFlipRotator>();
        return hr::ok;
    }
    HRESULT createBitmapFromSource(std::shared_ptr<IBitmapSource> source,
                                   std::shared_ptr<IBitmapSource>& bitmap) override {
        if (!source) {
            return hr::invalidArgument;
        }
        // Sources here are read once, from the top, a few rows at a time: a copy of the pixels in memory
        // would only cost time and memory, so the source stands for its bitmap.
        bitmap = std::move(source);
        return hr::ok;
    }
    // Unlike createBitmapFromSource, which returns the very object it was given, this wraps the
    // source in a new KeptBitmap that takes over the caller's reference. The null check comes
    // first so that no wrapper is built around nothing.
    HRESULT createKeptBitmap(std::shared_ptr<IBitmapSource> source,
                             std::shared_ptr<IBitmapSource>& bitmap) override {
        if (!source) {
            return hr::invalidArgument;
        }
        bitmap = std::make_shared<KeptBitmap>(std::move(source));
        return hr::ok;
    }
    HRESULT createBitmapScaler(std::shared_ptr<IBitmapScaler>& scaler) override {
        scaler = std::make_shared<BitmapScaler>();
        return hr::ok;
    }
    HRESULT createFormatConverter(std::shared_ptr<IFormatConverter>& converter) override {
        converter = std::make_shared<FormatConverter>();
        return hr::ok;
    }
    HRESULT createStream(std::shared_ptr<IOutputStream>& stream) override {
        stream = std::make_shared<FileStream>();
        return hr::ok;
    }
    HRESULT createEncoder(ContainerFormat format, std::shared_ptr<IBitmapEncoder>& encoder) override {
        // JPEG is the one container this backend writes; another format leaves encoder untouched.
        if (format != ContainerFormat::jpeg) {
            return hr::componentNotFound;
        }
        encoder = std::make_shared<JpegEncoder>();
        return hr::ok;
    }
};

}  // namespace

// Running out of memory shows up as std::bad_alloc from make_unique, not as a failed HRESULT.
HRESULT createImagingFactory(std::unique_ptr<IImagingFactory>& factory) {
    factory = std::make_unique<TurboImagingFactory>();
    return hr::ok;
}

}  // namespace pixmill::imaging
