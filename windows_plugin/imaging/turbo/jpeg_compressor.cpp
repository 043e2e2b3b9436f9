/*
 * Feeds bands of rows to libjpeg and sends the compressed bytes to a stream. start() sets up the
 * compressor, write() takes bands in order from row 0, and finish() is accepted once, after the
 * last row. BGR and gray rows go to libjpeg straight from the band, while 4:2:0 planes are first
 * gathered in a bitmap 16 rows high that is flushed each time it fills. After a failed libjpeg
 * call in write() or finish(), both refuse further work with hr::wrongState.
 */
#include "windows_plugin/imaging/turbo/jpeg_compressor.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "windows_plugin/imaging/turbo/libjpeg_boundary.hpp"

namespace pixmill::imaging {

namespace {

// Compressed bytes go to the stream in pieces of this size.
constexpr std::size_t outputBufferSize = std::size_t{64} << 10;
// libjpeg takes YCbCr 4:2:0 planes one row of blocks at a time: 16 luma rows, 8 of chroma.
constexpr std::uint32_t blockRowHeight = 16;

// Copies a row and repeats its last pixel up to the padded width.
void copyPadded(const std::uint8_t* row, std::size_t width, std::uint8_t* out, std::size_t paddedWidth) {
    std::memcpy(out, row, width);
    // A width of 10 padded to 16 repeats row[9] six times; width must be at least 1.
    std::memset(out + width, row[width - 1], paddedWidth - width);
}

}  // namespace

// Everything libjpeg points into stays at one address for the compressor's life.
struct JpegCompressor::State {
    State() = default;
    // cinfo points at errors, so a copy would still use the first object's members and both would
    // destroy the same libjpeg state.
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }

    std::vector<JOCTET> output = std::vector<JOCTET>(outputBufferSize);
    libjpeg::ErrorManager errors{};
    libjpeg::StreamDestination destination{};
    jpeg_compress_struct cinfo{};
    // Set once createCompress has succeeded, so that the destructor leaves an uncreated cinfo
    // alone.
    bool created{false};
    bool broken{false};  // after a fatal error libjpeg may only be destroyed
    bool finished{false};
    PixelFormat format{PixelFormat::bgr24};
    // Rows accepted so far, which is also where the next band has to start.
    std::uint32_t nextRow{0};
    // YCbCr 4:2:0: the current row of blocks, its rows widened to whole blocks by repeating the edge.
    std::shared_ptr<Bitmap> blockRows;
    std::vector<JSAMPROW> rowPointers[3];
};

JpegCompressor::JpegCompressor(std::unique_ptr<State> state) : _state(std::move(state)) {}

JpegCompressor::~JpegCompressor() = default;

HRESULT JpegCompressor::start(IOutputStream& stream, std::uint32_t width, std::uint32_t height,
                              PixelFormat format, int quality, std::unique_ptr<JpegCompressor>& compressor) {
    // A zero width would also make copyPadded read before the start of a row.
    if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        return hr::imageSizeOutOfRange;
    }
    auto state = std::make_unique<State>();
    state->format = format;
    libjpeg::useErrorManager(state->errors);
    // libjpeg reports failures through err, even those of creating the struct, so it is set first.
    state->cinfo.err = &state->errors.base;
    if (!libjpeg::createCompress(&state->cinfo)) {
        return hr::outOfMemory;
    }
    state->created = true;
    libjpeg::useStreamDestination(&state->cinfo, state->destination, stream, state->output.data(),
                                  state->output.size());
    jpeg_compress_struct& cinfo = state->cinfo;
    cinfo.image_width = width;
    cinfo.image_height = height;
    switch (format) {
        case PixelFormat::bgr24:
            cinfo.in_color_space = JCS_EXT_BGR;
            cinfo.input_components = 3;
            state->rowPointers[0].resize(blockRowHeight);
            break;
        case PixelFormat::gray8:
            cinfo.in_color_space = JCS_GRAYSCALE;
            cinfo.input_components = 1;
            state->rowPointers[0].resize(blockRowHeight);
            break;
        case PixelFormat::ycbcr420:
            cinfo.in_color_space = JCS_YCbCr;
            cinfo.input_components = 3;
            if (const HRESULT result =
                    Bitmap::create(width, blockRowHeight, PixelFormat::ycbcr420, state->blockRows, DCTSIZE);
                failed(result)) {
                return result;
            }
            state->rowPointers[0].resize(blockRowHeight);
            state->rowPointers[1].resize(blockRowHeight / 2);
            state->rowPointers[2].resize(blockRowHeight / 2);
            break;
        case PixelFormat::ycbcr444:
            return hr::unsupportedPixelFormat;
    }
    quality = std::clamp(quality, 1, 100);
    if (!libjpeg::startCompress(&cinfo, quality, format == PixelFormat::ycbcr420)) {
        // A failure of the stream is passed on as it is; any other counts as lack of memory.
        return failed(state->errors.streamError) ? state->errors.streamError : hr::outOfMemory;
    }
    compressor.reset(new JpegCompressor(std::move(state)));
    return hr::ok;
}

HRESULT JpegCompressor::_writeError() const noexcept {
    // Apart from the stream's own failures, libjpeg fails here only when it runs out of memory.
    return failed(_state->errors.streamError) ? _state->errors.streamError : hr::outOfMemory;
}

HRESULT JpegCompressor::write(const Band& band) {
    State& state = *_state;
    if (state.broken || state.finished) {
        return hr::wrongState;
    }
    // nextRow never passes the height, so the subtraction cannot wrap; a gap, an overlap or an
    // extra row is refused.
    if (band.firstRow != state.nextRow || band.rowCount > state.cinfo.image_height - state.nextRow ||
        band.planes[0].width != state.cinfo.image_width) {
        return hr::invalidArgument;
    }
    if (state.format == PixelFormat::ycbcr420) {
        return _writePlanes(band);
    }
    const Plane& plane = band.planes[0];
    for (std::uint32_t done = 0; done < band.rowCount;) {
        // rowPointers has room for 16 rows, so a band of 40 goes out as 16, 16 and 8.
        const std::uint32_t count = std::min(band.rowCount - done, blockRowHeight);
        for (std::uint32_t y = 0; y < count; ++y) {
            // libjpeg takes rows to read as writable pointers; it does not write to them.
            state.rowPointers[0][y] = const_cast<JSAMPROW>(plane.row(done + y));
        }
        if (!libjpeg::writeScanlines(&state.cinfo, state.rowPointers[0].data(), count)) {
            state.broken = true;
            return _writeError();
        }
        done += count;
    }
    state.nextRow += band.rowCount;
    return hr::ok;
}

HRESULT JpegCompressor::_writePlanes(const Band& band) {
    State& state = *_state;
    const Bitmap& blocks = *state.blockRows;
    const Plane& luma = blocks.plane(0);
    for (std::uint32_t y = 0; y < band.rowCount; ++y) {
        const std::uint32_t row = band.firstRow + y;
        copyPadded(band.planes[0].row(y), luma.width, luma.row(row % blockRowHeight), luma.stride);
        if (row % 2 == 0) {
            // Counted from the band's own first chroma row: in a band from row 10, row 12 takes
            // chroma row 6 - 5 = 1 and stores it at 6 % 8 = 6.
            const std::uint32_t chromaRow = row / 2 - band.firstRow / 2;
            for (std::uint32_t i = 1; i < 3; ++i) {
                const Plane& chroma = blocks.plane(i);
                copyPadded(band.planes[i].row(chromaRow), chroma.width,
                           chroma.row(row / 2 % (blockRowHeight / 2)), chroma.stride);
            }
        }
        // Rows 15, 31 and so on complete the bitmap; a shorter rest stays in it for the next band
        // or for finish().
        if (row % blockRowHeight == blockRowHeight - 1) {
            if (const HRESULT result = _flushPlanes(blockRowHeight); failed(result)) {
                return result;
            }
        }
    }
    state.nextRow += band.rowCount;
    return hr::ok;
}

HRESULT JpegCompressor::_flushPlanes(std::uint32_t rows) {
    State& state = *_state;
    // Below the last row of the image, its last row again.
    JSAMPARRAY planes[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const Plane& plane = state.blockRows->plane(i);
        const std::uint32_t planeRows = i == 0 ? rows : (rows + 1) / 2;
        for (std::size_t y = 0; y < state.rowPointers[i].size(); ++y) {
            // With rows at 5, luma pointers 5 to 15 all use row 4, and chroma, having (5 + 1) / 2
            // = 3 rows, uses row 2 for pointers 3 to 7. The bitmap rows below may still hold
            // pixels of the previous row of blocks.
            state.rowPointers[i][y] = plane.row(std::min(static_cast<std::uint32_t>(y), planeRows - 1));
        }
        planes[i] = state.rowPointers[i].data();
    }
    // The full 16 rows are passed even for a short rest, since raw data is taken in whole rows of
    // blocks.
    if (!libjpeg::writeRawData(&state.cinfo, planes, blockRowHeight)) {
        state.broken = true;
        return _writeError();
    }
    return hr::ok;
}

HRESULT JpegCompressor::finish() {
    State& state = *_state;
    if (state.broken || state.finished || state.nextRow != state.cinfo.image_height) {
        return hr::wrongState;
    }
    // A height of 21 leaves 21 % 16 = 5 rows waiting; with a height of 32, write() has flushed the
    // last ones already.
    if (state.format == PixelFormat::ycbcr420 && state.nextRow % blockRowHeight != 0) {
        if (const HRESULT result = _flushPlanes(state.nextRow % blockRowHeight); failed(result)) {
            return result;
        }
    }
    // Must follow the flush, as libjpeg treats an end before the last row as an error.
    if (!libjpeg::finishCompress(&state.cinfo)) {
        state.broken = true;
        return _writeError();
    }
    state.finished = true;
    return hr::ok;
}

}  // namespace pixmill::imaging
