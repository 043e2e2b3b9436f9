#include "windows_plugin/imaging/turbo/jpeg_decoder.hpp"

#include "imaging_basics/exif/jpeg_exif_segment.hpp"
#include "windows_plugin/imaging/turbo/file_bytes.hpp"
#include "windows_plugin/imaging/turbo/jpeg_frame_decode.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging {

namespace {

// The EXIF block comes right after the start of the file; the head read first holds it, and more is read
// only when the file's markers go on past it.
constexpr std::size_t headSize = std::size_t{64} << 10;

}  // namespace

HRESULT JpegDecoder::createFromFilename(const std::filesystem::path& path,
                                        std::shared_ptr<IBitmapDecoder>& decoder) {
    std::shared_ptr<const platform::InputFile> file;
    if (const HRESULT result = platform::InputFile::open(path, file); failed(result)) {
        return result;
    }
    std::shared_ptr<const FileBytes> head;
    std::span<const std::uint8_t> tiff;
    for (std::size_t size = headSize;; size *= 4) {
        if (const HRESULT result = readFileBytes(*file, size, head); failed(result)) {
            return result;
        }
        // Every JPEG file starts with the start-of-image marker followed by another marker.
        if (head->size < 3 || head->data()[0] != 0xFF || head->data()[1] != 0xD8 || head->data()[2] != 0xFF) {
            return hr::componentNotFound;
        }
        const imaging_basics::ExifSegment exif = imaging_basics::searchExifSegment(head->span());
        if (exif.search != imaging_basics::ExifSearch::beyondEnd || head->size < size) {
            // Decided, or the whole file is in: an EXIF block cut short by the end of the file is damage.
            tiff = exif.search == imaging_basics::ExifSearch::found ? exif.tiff
                                                                    : std::span<const std::uint8_t>();
            break;
        }
    }
    std::shared_ptr<IBitmapFrameDecode> frame;
    if (const HRESULT result = JpegFrameDecode::create(std::move(file), std::move(head), tiff, frame);
        failed(result)) {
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
