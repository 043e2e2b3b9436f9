#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/bitmap.hpp"
#include "windows_plugin/imaging/resampler.hpp"
#include "windows_plugin/imaging/row_reader.hpp"

namespace pixmill::imaging {

// What the consumer of a source's pixels can work with.
struct RenderRequest {
    // A consumer that shrinks the result itself passes the smallest size it can work from: the source may
    // then deliver a reduced rendering of the same picture, at least that large in both directions (a
    // decoder decodes at a reduced DCT scale). The source's own size asks for the full image.
    std::uint32_t minimumWidth{0};
    std::uint32_t minimumHeight{0};
    // The consumer can take YCbCr 4:2:0 in place of BGR (a JPEG encoder, which turns BGR into exactly
    // that): a BGR source may then hand over YCbCr 4:2:0, sparing conversions there and back. Sources
    // that pass pixels on unchanged in kind (turn, scale) pass this on; others ask for BGR.
    bool acceptsYcbcr420{false};
    // The consumer can also take YCbCr 4:4:4 planes in place of BGR: one that resizes into YCbCr 4:2:0
    // anyway (a decoder gives 4:2:0 colour as 4:4:4 at a reduced DCT scale).
    bool acceptsYcbcr444{false};
    // The consumer resizes what it gets to exactly this size with this filter: a source that can do it at
    // a lower cost may deliver the resized picture itself (a turn resizes first and turns the smaller
    // picture). Sources that pass pixels on unchanged in size pass this on.
    struct Resize {
        std::uint32_t width;
        std::uint32_t height;
        ResampleFilter filter;
    };
    std::optional<Resize> resize;
};

// An image whose pixels are made when they are asked for. Sources are chained (a decoded frame, turned,
// scaled, converted) and nothing is computed until the end of the chain reads rows: then each source
// reads the rows of the one below it as it needs them.
class IBitmapSource {
  public:
    virtual ~IBitmapSource() = default;

    virtual HRESULT getSize(std::uint32_t& width, std::uint32_t& height) = 0;
    virtual HRESULT getPixelFormat(PixelFormat& format) = 0;

    // A reader of the pixels (see RenderRequest for its size and format). Each reader renders anew.
    virtual HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) = 0;
};

// The whole image at full size, in the source's format (or, with acceptsYcbcr420, in YCbCr 4:2:0).
inline HRESULT renderFull(IBitmapSource& source, std::shared_ptr<Bitmap>& pixels,
                          bool acceptsYcbcr420 = false) {
    RenderRequest request;
    request.acceptsYcbcr420 = acceptsYcbcr420;
    if (const HRESULT result = source.getSize(request.minimumWidth, request.minimumHeight); failed(result)) {
        return result;
    }
    std::unique_ptr<IRowReader> rows;
    if (const HRESULT result = source.openRows(request, rows); failed(result)) {
        return result;
    }
    return readAllRows(*rows, pixels);
}

}  // namespace pixmill::imaging
