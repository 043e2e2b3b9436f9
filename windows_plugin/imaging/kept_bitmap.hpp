#pragma once

#include <memory>

#include "windows_plugin/imaging/bitmap_source.hpp"

namespace pixmill::imaging {

// A source whose pixels are kept in memory the first time they are read in full, for later consumers to
// read without the source rendering them again (both outputs of one photo from one decode). The first
// reader gets the source's rows as they are made (a decode, a resize, ...), copied on the way: nothing waits
// for the whole image before the first consumer starts (rows that a bitmap already holds in full, such as
// a turned picture's, are shared rather than copied). Readers opened after it finished get the kept rows
// without copies. The kept rendering is the source's full size, in the format of the first reading (YCbCr
// 4:2:0 when that reader took it); a later reader that cannot take that format, or one opened before the
// first reading is complete, gets the source's rows anew. Not for use on several threads at once.
class KeptBitmap final : public IBitmapSource {
  public:
    explicit KeptBitmap(std::shared_ptr<IBitmapSource> source);

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override;
    HRESULT getPixelFormat(PixelFormat& format) override;
    HRESULT openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) override;

  private:
    class RecordingRowReader;

    std::shared_ptr<IBitmapSource> _source;
    // Set once a reading was complete; shared with the reader that records it.
    std::shared_ptr<std::shared_ptr<const Bitmap>> _kept;
    bool _recording{false};
};

}  // namespace pixmill::imaging
