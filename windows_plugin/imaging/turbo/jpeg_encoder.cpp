/*
 * Hands out the single frame of a JPEG file and commits the output stream after it. The stream
 * must be set before createNewFrame(), which shares it with the frame, and commit() refuses until
 * that frame has been committed.
 */
#include "windows_plugin/imaging/turbo/jpeg_encoder.hpp"

#include "windows_plugin/imaging/encoder_options.hpp"
#include "windows_plugin/imaging/turbo/jpeg_frame_encode.hpp"

namespace pixmill::imaging {

HRESULT JpegEncoder::initialize(std::shared_ptr<IOutputStream> stream) {
    if (!stream) {
        return hr::invalidArgument;
    }
    if (_stream) {
        return hr::wrongState;
    }
    _stream = std::move(stream);
    return hr::ok;
}

HRESULT JpegEncoder::createNewFrame(std::shared_ptr<IBitmapFrameEncode>& frame,
                                    std::shared_ptr<IEncoderOptions>& options) {
    if (!_stream) {
        return hr::notInitialized;
    }
    if (_frame) {
        return hr::wrongState;  // a JPEG file holds one image
    }
    // A share is kept so that commit() can ask the frame whether it is finished.
    _frame = std::make_shared<JpegFrameEncode>(_stream);
    frame = _frame;
    options = std::make_shared<EncoderOptions>(
        std::map<std::string, PropVariant, std::less<>>{{"ImageQuality", 0.9f}});
    return hr::ok;
}

HRESULT JpegEncoder::commit() {
    if (!_frame || !_frame->committed()) {
        return hr::wrongState;
    }
    return _stream->commit();
}

}  // namespace pixmill::imaging
