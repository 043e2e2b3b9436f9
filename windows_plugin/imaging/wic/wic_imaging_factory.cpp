/*
 * Creates the imaging layer's objects on top of WIC. createImagingFactory starts COM, obtains
 * WIC's own factory and stores both in a context that is shared with the objects made later. Most
 * methods follow one pattern: ask WIC for a COM object, return its error code if that fails,
 * otherwise wrap the object with the context. Sources passed in are first turned into WIC sources,
 * so that WIC can pull pixels through the chain.
 */
#include "windows_plugin/imaging/imaging_factory.hpp"
#include "windows_plugin/imaging/wic/wic_decoder.hpp"
#include "windows_plugin/imaging/wic/wic_encoder.hpp"
#include "windows_plugin/imaging/wic/wic_transforms.hpp"

namespace pixmill::imaging {

namespace wic {
namespace {

// Every object of the layer made by WIC's imaging factory, on the thread that creates the factory: COM
// is initialised for it until the factory and every object made with it are gone.
class WicImagingFactory final : public IImagingFactory {
  public:
    explicit WicImagingFactory(WicContextPtr context) : _context(std::move(context)) {}

    HRESULT createDecoderFromFilename(const std::filesystem::path& path,
                                      std::shared_ptr<IBitmapDecoder>& decoder) override {
        // The context is copied, not moved: the factory needs its own share for later calls.
        return WicBitmapDecoder::createFromFilename(_context, path, decoder);
    }

    HRESULT createBitmapFlipRotator(std::shared_ptr<IBitmapFlipRotator>& rotator) override {
        ComPtr<IWICBitmapFlipRotator> wicRotator;
        if (const HRESULT result = _context->factory->CreateBitmapFlipRotator(&wicRotator); failed(result)) {
            return result;
        }
        rotator = std::make_shared<WicBitmapFlipRotator>(_context, std::move(wicRotator));
        return hr::ok;
    }

    // Decoding and transforms run during this call, so their errors come out here and not at a
    // later read. The cost is memory for the whole image at the source's current size, which makes
    // it cheaper to scale down before this step than after it.
    HRESULT createBitmapFromSource(std::shared_ptr<IBitmapSource> source,
                                   std::shared_ptr<IBitmapSource>& bitmap) override {
        if (!source) {
            return hr::invalidArgument;
        }
        ComPtr<IWICBitmapSource> input;
        if (const HRESULT result = wicSourceOf(*_context, *source, input); failed(result)) {
            return result;
        }
        // The pixels are made and kept now (WICBitmapCacheOnLoad).
        ComPtr<IWICBitmap> wicBitmap;
        if (const HRESULT result =
                _context->factory->CreateBitmapFromSource(input.Get(), WICBitmapCacheOnLoad, &wicBitmap);
            failed(result)) {
            return result;
        }
        // IWICBitmap derives from IWICBitmapSource, so the pointer converts without a query and
        // the general source wrapper is enough.
        bitmap = std::make_shared<WicSource<IBitmapSource>>(_context, std::move(wicBitmap));
        return hr::ok;
    }

    HRESULT createKeptBitmap(std::shared_ptr<IBitmapSource> source,
                             std::shared_ptr<IBitmapSource>& bitmap) override {
        return createBitmapFromSource(std::move(source), bitmap);  // a WIC bitmap keeps its pixels
    }

    // The scaler comes back without a source or target size; the caller has to initialise it
    // before reading pixels.
    HRESULT createBitmapScaler(std::shared_ptr<IBitmapScaler>& scaler) override {
        ComPtr<IWICBitmapScaler> wicScaler;
        if (const HRESULT result = _context->factory->CreateBitmapScaler(&wicScaler); failed(result)) {
            return result;
        }
        scaler = std::make_shared<WicBitmapScaler>(_context, std::move(wicScaler));
        return hr::ok;
    }

    HRESULT createFormatConverter(std::shared_ptr<IFormatConverter>& converter) override {
        ComPtr<IWICFormatConverter> wicConverter;
        if (const HRESULT result = _context->factory->CreateFormatConverter(&wicConverter); failed(result)) {
            return result;
        }
        converter = std::make_shared<WicFormatConverter>(_context, std::move(wicConverter));
        return hr::ok;
    }

    // No WIC call is made yet: the WIC stream is created in initializeFromFilename, once there is
    // a file to put under it.
    HRESULT createStream(std::shared_ptr<IOutputStream>& stream) override {
        stream = std::make_shared<WicOutputStream>(_context);
        return hr::ok;
    }

    HRESULT createEncoder(ContainerFormat format, std::shared_ptr<IBitmapEncoder>& encoder) override {
        // Checked before WIC is asked, so other formats are refused even where WIC has an encoder
        // for them.
        if (format != ContainerFormat::jpeg) {
            return hr::componentNotFound;
        }
        ComPtr<IWICBitmapEncoder> wicEncoder;
        // The null vendor means no preference among the installed JPEG encoders.
        if (const HRESULT result =
                _context->factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &wicEncoder);
            failed(result)) {
            return result;
        }
        encoder = std::make_shared<WicBitmapEncoder>(_context, std::move(wicEncoder));
        return hr::ok;
    }

  private:
    WicContextPtr _context;
};

}  // namespace
}  // namespace wic

// On failure the local context is the only owner, so returning releases it and undoes the COM
// initialisation it made; factory is left untouched.
HRESULT createImagingFactory(std::unique_ptr<IImagingFactory>& factory) {
    // COM first (per call, in the multithreaded apartment), then WIC's factory.
    auto context = std::make_shared<wic::WicContext>();
    // The class is that of the newer factory, but the interface requested is the base one,
    // matching the type of the context's pointer. GetAddressOf does not release an old value,
    // which is fine as the pointer is still null.
    if (const HRESULT result = ::CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IWICImagingFactory,
                                                  reinterpret_cast<void**>(context->factory.GetAddressOf()));
        failed(result)) {
        return result;
    }
    factory = std::make_unique<wic::WicImagingFactory>(std::move(context));
    return hr::ok;
}

}  // namespace pixmill::imaging
