#include "windows_plugin/imaging/turbo/jpeg_frame_decode.hpp"

#include "windows_plugin/imaging/read_ahead_row_reader.hpp"
#include "windows_plugin/imaging/turbo/exif_metadata_reader.hpp"

namespace pixmill::imaging {

namespace {

std::uint32_t scaled(std::uint32_t size, std::uint32_t denominator) {
    return (size + denominator - 1) / denominator;
}

}  // namespace

HRESULT JpegFrameDecode::create(std::shared_ptr<const platform::InputFile> file,
                                std::shared_ptr<const FileBytes> head, std::span<const std::uint8_t> tiff,
                                std::shared_ptr<IBitmapFrameDecode>& frame) {
    std::unique_ptr<JpegDecompressor> header;
    if (const HRESULT result = JpegDecompressor::open(file, header); failed(result)) {
        return result;
    }
    frame.reset(new JpegFrameDecode(std::move(file), std::move(head), tiff, header->imageWidth(),
                                    header->imageHeight(), header->colour()));
    return hr::ok;
}

HRESULT JpegFrameDecode::getSize(std::uint32_t& width, std::uint32_t& height) {
    width = _width;
    height = _height;
    return hr::ok;
}

HRESULT JpegFrameDecode::getPixelFormat(PixelFormat& format) {
    format = _pixelFormat();
    return hr::ok;
}

HRESULT JpegFrameDecode::openRows(const RenderRequest& request, std::unique_ptr<IRowReader>& rows) {
    std::uint32_t denominator = 1;
    for (const std::uint32_t candidate : {8u, 4u, 2u}) {
        if (scaled(_width, candidate) >= request.minimumWidth &&
            scaled(_height, candidate) >= request.minimumHeight) {
            denominator = candidate;
            break;
        }
    }
    // 4:2:0 colour goes out as YCbCr planes when the consumer takes them, which spares two colour
    // conversions (see JpegDecompressor::setOutput). Not at 1/8, where they would spare little: there the
    // chroma resized in BGR and then halved by the encoder came out closer to other thumbnailers' (by
    // 0.1 to 0.4 dB on sample photos) than the chroma planes resized on their own.
    std::unique_ptr<JpegDecompressor> decompressor;
    if (const HRESULT result = JpegDecompressor::open(_file, decompressor); failed(result)) {
        return result;
    }
    if (const HRESULT result = decompressor->setOutput(denominator, request.acceptsYcbcr420,
                                                       request.acceptsYcbcr444 && denominator != 8);
        failed(result)) {
        return result;
    }
    if (decompressor->width() != scaled(_width, denominator) ||
        decompressor->height() != scaled(_height, denominator)) {
        return hr::badImage;  // the file changed since its header was read
    }
    return ReadAheadRowReader::create(std::move(decompressor), rows);
}

HRESULT JpegFrameDecode::getMetadataQueryReader(std::shared_ptr<IMetadataQueryReader>& reader) {
    reader = std::make_shared<ExifMetadataReader>(_head, _tiff);
    return hr::ok;
}

}  // namespace pixmill::imaging
