#pragma once

#include <memory>

#include "windows_plugin/imaging/encoder.hpp"

namespace pixmill::imaging {

class JpegFrameEncode;

// Writes a baseline JPEG with libjpeg-turbo: 4:2:0 chroma subsampling, standard tables scaled to the
// quality, a JFIF header and no other metadata. Option "ImageQuality" (float, 0 to 1, default 0.9) maps to
// the quality 1 to 100.
class JpegEncoder final : public IBitmapEncoder {
  public:
    HRESULT initialize(std::shared_ptr<IOutputStream> stream) override;
    HRESULT createNewFrame(std::shared_ptr<IBitmapFrameEncode>& frame,
                           std::shared_ptr<IEncoderOptions>& options) override;
    HRESULT commit() override;

  private:
    std::shared_ptr<IOutputStream> _stream;
    std::shared_ptr<JpegFrameEncode> _frame;
};

}  // namespace pixmill::imaging
