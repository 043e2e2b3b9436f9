#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/imaging/bitmap_source.hpp"
#include "windows_plugin/imaging/wic/wic_context.hpp"

namespace pixmill::imaging::wic {

// A layer object that stands for a WIC bitmap source.
class IWicSource {
  public:
    virtual ~IWicSource() = default;
    // Null until the object is initialised.
    [[nodiscard]] virtual IWICBitmapSource* wicSource() const noexcept = 0;
};

// The WIC source of any layer source: its own for one of this backend; otherwise its pixels, rendered in
// full and copied into a WIC bitmap (hr::invalidArgument for a source of this backend not initialised).
HRESULT wicSourceOf(WicContext& context, IBitmapSource& source, ComPtr<IWICBitmapSource>& wic);

// The rows of a WIC source at its full size, copied out a band at a time: as they are for 24-bit BGR and
// 8-bit gray, converted to 24-bit BGR otherwise.
HRESULT openWicRows(const WicContextPtr& context, IWICBitmapSource& source,
                    std::unique_ptr<IRowReader>& rows);

// The layer's source operations over the WIC source that the derived class holds (hr::notInitialized
// while it holds none). Requests for reduced or YCbCr renderings are met with the full BGR or gray image,
// which every consumer takes.
template <class Interface>
class WicSource : public Interface, public IWicSource {
  public:
    explicit WicSource(WicContextPtr context, ComPtr<IWICBitmapSource> source = nullptr)
        : _context(std::move(context)), _source(std::move(source)) {}

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override {
        if (!_source) {
            return hr::notInitialized;
        }
        UINT wicWidth = 0;
        UINT wicHeight = 0;
        const HRESULT result = _source->GetSize(&wicWidth, &wicHeight);
        if (succeeded(result)) {
            width = wicWidth;
            height = wicHeight;
        }
        return result;
    }

    HRESULT getPixelFormat(PixelFormat& format) override {
        if (!_source) {
            return hr::notInitialized;
        }
        WICPixelFormatGUID guid{};
        if (const HRESULT result = _source->GetPixelFormat(&guid); failed(result)) {
            return result;
        }
        return layerPixelFormat(guid, format);
    }

    HRESULT openRows(const RenderRequest&, std::unique_ptr<IRowReader>& rows) override {
        return _source ? openWicRows(_context, *_source.Get(), rows) : hr::notInitialized;
    }

    [[nodiscard]] IWICBitmapSource* wicSource() const noexcept override { return _source.Get(); }

  protected:
    WicContextPtr _context;  // first, so that it goes last (see WicContext)
    ComPtr<IWICBitmapSource> _source;
};

}  // namespace pixmill::imaging::wic
