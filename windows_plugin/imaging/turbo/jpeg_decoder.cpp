#include "windows_plugin/imaging/turbo/jpeg_decoder.hpp"

#include "windows_plugin/imaging/turbo/file_bytes.hpp"
#include "windows_plugin/imaging/turbo/jpeg_frame_decode.hpp"

namespace pixmill::imaging {

HRESULT JpegDecoder::createFromFilename(const std::filesystem::path& path,
                                        std::shared_ptr<IBitmapDecoder>& decoder) {
    std::shared_ptr<const FileBytes> file;
    if (const HRESULT result = readFileBytes(path, file); failed(result)) {
        return result;
    }
    // Every JPEG file starts with the start-of-image marker followed by another marker.
    if (file->size < 3 || file->data()[0] != 0xFF || file->data()[1] != 0xD8 || file->data()[2] != 0xFF) {
        return hr::componentNotFound;
    }
    std::shared_ptr<IBitmapFrameDecode> frame;
    if (const HRESULT result = JpegFrameDecode::create(std::move(file), frame); failed(result)) {
        return result;
    }
    decoder.reset(new JpegDecoder(std::move(frame)));
    return hr::ok;
}

HRESULT JpegDecoder::getFrame(std::uint32_t index, std::shared_ptr<IBitmapFrameDecode>& frame) {
    if (index != 0) {
        return hr::frameMissing;
    }
    frame = _frame;
    return hr::ok;
}

}  // namespace pixmill::imaging
