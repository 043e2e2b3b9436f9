/*
 * Decodes a JPEG into bands of rows, either as the file's own YCbCr planes or as BGR or gray rows.
 * open() parses the header and sorts the file into a colour class; from that class setOutput()
 * settles scale, pixel format and band height; createBand() allocates a bitmap to match, and
 * produce() fills one band per call until the rows run out. They share one State, whose flags
 * enforce this order and stop decoding after a fatal error. Apart from the final destroy, libjpeg
 * is reached through wrappers that turn its error jumps into a false return.
 */
#include "windows_plugin/imaging/turbo/jpeg_decompressor.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "imaging_basics/cmyk.hpp"
#include "windows_plugin/imaging/turbo/libjpeg_boundary.hpp"

namespace pixmill::imaging {

namespace {

// Reads of the file this large keep libjpeg on its fast path, which needs a few kilobytes ahead.
constexpr std::size_t inputBufferSize = std::size_t{256} << 10;
// Luma rows per band: few enough to stay in the cache, enough to hand over seldom.
constexpr std::uint32_t bandRowsWanted = 32;

}  // namespace

// Everything libjpeg points into stays at one address for the decompressor's life.
struct JpegDecompressor::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        // created stays false when createDecompress failed, and then there is nothing to destroy.
        // This body runs before the members go, so the error manager and source still exist while
        // libjpeg cleans up.
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }

    // source holds only a plain pointer to this file, so the share kept here must last as long as
    // libjpeg may read.
    std::shared_ptr<const platform::InputFile> file;
    // libjpeg keeps pointers into this buffer between calls, so it must not be resized after
    // open().
    std::vector<JOCTET> input = std::vector<JOCTET>(inputBufferSize);
    libjpeg::ErrorManager errors{};
    libjpeg::FileSource source{};
    jpeg_decompress_struct cinfo{};
    bool created{false};
    bool outputSet{false};
    bool started{false};
    bool broken{false};  // after a fatal error libjpeg may only be destroyed

    Colour colour{Colour::colour};
    PixelFormat format{PixelFormat::bgr24};
    std::uint32_t bandRows{bandRowsWanted};
    std::uint32_t alignment{1};            // of the bands' rows, in (chroma) pixels
    std::shared_ptr<Bitmap> cmykRows;      // CMYK files decode here first
    // The sizes matter too: in raw mode they are the rows of each plane that one read delivers,
    // and produce() takes them from here.
    std::vector<JSAMPROW> rowPointers[3];  // for one read
};

JpegDecompressor::JpegDecompressor(std::unique_ptr<State> state) : _state(std::move(state)) {}

JpegDecompressor::~JpegDecompressor() = default;

HRESULT JpegDecompressor::open(std::shared_ptr<const platform::InputFile> file,
                               std::unique_ptr<JpegDecompressor>& decompressor) {
    auto state = std::make_unique<State>();
    state->file = std::move(file);
    libjpeg::useErrorManager(state->errors);
    // Must be set before createDecompress, which already reports its errors through err.
    state->cinfo.err = &state->errors.base;
    if (!libjpeg::createDecompress(&state->cinfo)) {
        return hr::outOfMemory;
    }
    state->created = true;
    // Must follow createDecompress, which clears the struct apart from err and client_data and
    // would wipe out src.
    libjpeg::useFileSource(&state->cinfo, state->source, *state->file, state->input.data(),
                           state->input.size());
    if (!libjpeg::readHeader(&state->cinfo)) {
        // A failed file read arrives by the same jump as a malformed header; streamError is what
        // tells them apart.
        return failed(state->errors.streamError) ? state->errors.streamError : hr::badHeader;
    }
    const jpeg_decompress_struct& cinfo = state->cinfo;
    const jpeg_component_info* components = cinfo.comp_info;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        state->colour = Colour::gray;
    } else if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        state->colour = Colour::cmyk;
    } else if (cinfo.jpeg_color_space == JCS_YCbCr && cinfo.num_components == 3 &&
               components[0].h_samp_factor == 2 && components[0].v_samp_factor == 2 &&
               components[1].h_samp_factor == 1 && components[1].v_samp_factor == 1 &&
               components[2].h_samp_factor == 1 && components[2].v_samp_factor == 1) {
        // Luma sampled 2x2 against chroma 1x1 is 4:2:0. Other layouts, such as luma 2x1 (4:2:2) or
        // RGB, keep the default Colour::colour and leave the conversion to libjpeg.
        state->colour = Colour::ycbcr420;
    }
    decompressor.reset(new JpegDecompressor(std::move(state)));
    return hr::ok;
}

std::uint32_t JpegDecompressor::imageWidth() const noexcept {
    return _state->cinfo.image_width;
}

std::uint32_t JpegDecompressor::imageHeight() const noexcept {
    return _state->cinfo.image_height;
}

JpegDecompressor::Colour JpegDecompressor::colour() const noexcept {
    return _state->colour;
}

HRESULT JpegDecompressor::setOutput(std::uint32_t denominator, bool acceptsYcbcr420, bool acceptsYcbcr444) {
    State& state = *_state;
    if (state.outputSet || state.broken) {
        return hr::wrongState;
    }
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) {
        return hr::invalidArgument;
    }
    jpeg_decompress_struct& cinfo = state.cinfo;
    cinfo.scale_num = 1;
    cinfo.scale_denom = denominator;
    if (state.colour == Colour::ycbcr420 && (acceptsYcbcr420 || acceptsYcbcr444)) {
        cinfo.raw_data_out = TRUE;
        cinfo.out_color_space = JCS_YCbCr;
        // Fills in the output size and each component's DCT_scaled_size, which the layout test
        // below depends on.
        if (!libjpeg::calcOutputDimensions(&cinfo)) {
            state.broken = true;
            return _decodeError();
        }
        // Raw reads give whole rows of blocks of each plane at the scale libjpeg chose for it.
        const auto lumaRows = static_cast<std::uint32_t>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
        // At full size lumaRows is 2 * 8 = 16 and chromaRows 1 * 8 = 8, which is 4:2:0. At 1/2 the
        // luma blocks shrink to 4 but the chroma blocks stay at 8, so both are 8 rows and the
        // planes are 4:4:4.
        const jpeg_component_info& chroma = cinfo.comp_info[1];
        const auto chromaRows = static_cast<std::uint32_t>(chroma.v_samp_factor * chroma.DCT_scaled_size);
        if (chromaRows * 2 == lumaRows && acceptsYcbcr420) {
            state.format = PixelFormat::ycbcr420;
        } else if (chromaRows == lumaRows && acceptsYcbcr444) {
            state.format = PixelFormat::ycbcr444;
        } else {
            cinfo.raw_data_out = FALSE;  // not a layout the consumer takes
        }
        if (cinfo.raw_data_out) {
            // Rounds the band down to whole raw reads, since a read cannot be split: 32 / 16 * 16
            // = 32 rows at full size, two reads. The max keeps room for at least one read.
            state.bandRows = std::max(lumaRows, bandRowsWanted / lumaRows * lumaRows);
            // libjpeg writes whole blocks: rows a multiple of the largest block wide fit every plane
            // (createBand checks it).
            state.alignment = static_cast<std::uint32_t>(
                std::max(cinfo.comp_info[0].DCT_scaled_size, chroma.DCT_scaled_size));
            state.rowPointers[0].resize(lumaRows);
            state.rowPointers[1].resize(chromaRows);
            state.rowPointers[2].resize(chromaRows);
        }
    }
    // Not an else: a 4:2:0 file whose planes were turned down above also comes here, and its
    // dimensions are computed again for the new colour space.
    if (!cinfo.raw_data_out) {
        if (state.colour == Colour::gray) {
            cinfo.out_color_space = JCS_GRAYSCALE;
            state.format = PixelFormat::gray8;
        } else {
            // libjpeg converts YCCK to CMYK but not on to BGR, so these files stop at CMYK and
            // produce() takes the last step.
            cinfo.out_color_space = state.colour == Colour::cmyk ? JCS_CMYK : JCS_EXT_BGR;
            state.format = PixelFormat::bgr24;
        }
        if (!libjpeg::calcOutputDimensions(&cinfo)) {
            state.broken = true;
            return _decodeError();
        }
        state.bandRows = bandRowsWanted / 2;
        state.rowPointers[0].resize(state.bandRows);
        if (state.colour == Colour::cmyk) {
            // A gray bitmap four times as wide serves as a CMYK buffer with one byte per ink: 100
            // pixels need 400 bytes a row.
            if (const HRESULT result = Bitmap::create(cinfo.output_width * 4, state.bandRows,
                                                      PixelFormat::gray8, state.cmykRows);
                failed(result)) {
                return result;
            }
        }
    }
    state.outputSet = true;
    return hr::ok;
}

std::uint32_t JpegDecompressor::width() const noexcept {
    return _state->cinfo.output_width;
}

std::uint32_t JpegDecompressor::height() const noexcept {
    return _state->cinfo.output_height;
}

PixelFormat JpegDecompressor::format() const noexcept {
    return _state->format;
}

HRESULT JpegDecompressor::createBand(std::shared_ptr<Bitmap>& band) {
    if (!_state->outputSet) {
        return hr::wrongState;
    }
    if (const HRESULT result =
            Bitmap::create(width(), _state->bandRows, _state->format, band, _state->alignment);
        failed(result)) {
        return result;
    }
    if (_state->cinfo.raw_data_out) {
        // Every plane takes the whole blocks that libjpeg writes into it.
        for (std::uint32_t i = 0; i < 3; ++i) {
            const jpeg_component_info& component = _state->cinfo.comp_info[i];
            const std::size_t blockWidth =
                std::size_t{component.width_in_blocks} * static_cast<std::size_t>(component.DCT_scaled_size);
            // Width 100 at 1/2 gives 50 pixels, but libjpeg writes 13 luma blocks of 4 = 52 bytes
            // and 7 chroma blocks of 8 = 56. A shorter stride would let one row run into the next,
            // or past the end of the plane.
            if (band->plane(i).stride < blockWidth) {
                return hr::unexpected;
            }
        }
    }
    return hr::ok;
}

HRESULT JpegDecompressor::_decodeError() const noexcept {
    return failed(_state->errors.streamError) ? _state->errors.streamError : hr::badImage;
}

HRESULT JpegDecompressor::produce(Bitmap& band, std::uint32_t& rows) {
    State& state = *_state;
    jpeg_decompress_struct& cinfo = state.cinfo;
    rows = 0;
    // The row pointers below are laid out for bandRows rows, so a taller band is accepted but a
    // shorter one is not.
    if (!state.outputSet || band.height() < state.bandRows || band.width() != cinfo.output_width ||
        band.format() != state.format) {
        return hr::wrongState;
    }
    // Later calls report the failure again without entering libjpeg.
    if (state.broken) {
        return _decodeError();
    }
    if (!state.started) {
        // A progressive file is read whole here; a sequential one only gets its first rows ready.
        if (!libjpeg::startDecompress(&cinfo)) {
            state.broken = true;
            return _decodeError();
        }
        state.started = true;
    }
    // libjpeg's own position is the only record of progress between calls. Raw reads advance it by
    // whole block rows, so it can pass the height (100 rows end at 112), hence the >= below.
    const std::uint32_t firstRow = cinfo.output_scanline;
    if (firstRow >= cinfo.output_height) {
        // Success with rows still 0 is how the end of the image is reported.
        return hr::ok;
    }
    std::uint32_t done = 0;
    if (cinfo.raw_data_out) {
        const auto readRows = static_cast<std::uint32_t>(state.rowPointers[0].size());
        for (std::uint32_t reads = 0;
             done + readRows <= state.bandRows && cinfo.output_scanline < cinfo.output_height; ++reads) {
            JSAMPARRAY planes[3];
            for (std::uint32_t i = 0; i < 3; ++i) {
                const Plane& plane = band.plane(i);
                const auto planeRows = static_cast<std::uint32_t>(state.rowPointers[i].size());
                for (std::uint32_t y = 0; y < planeRows; ++y) {
                    // Each plane advances by its own row count: at full size the second read
                    // starts at luma row 16 but chroma row 8.
                    state.rowPointers[i][y] = plane.row(reads * planeRows + y);
                }
                planes[i] = state.rowPointers[i].data();
            }
            JDIMENSION read = 0;
            if (!libjpeg::readRawData(&cinfo, planes, readRows, &read)) {
                state.broken = true;
                return _decodeError();
            }
            // No rows and no error would keep this loop going for ever, so it counts as damage.
            if (read == 0) {
                state.broken = true;
                return hr::badImage;
            }
            done += readRows;
        }
        // With height 100 and firstRow 96, one read of 16 rows is done but only 4 of them are
        // reported.
        rows = std::min(done, cinfo.output_height - firstRow);  // the last block row may reach past the end
        return hr::ok;
    }
    const Bitmap& target = state.cmykRows ? *state.cmykRows : band;
    // readScanlines may return fewer rows than asked for, so the pointers are rebuilt from done
    // each time: after 2 of 16 rows, the next 14 pointers start at row 2.
    while (done < state.bandRows && cinfo.output_scanline < cinfo.output_height) {
        const std::uint32_t wanted = state.bandRows - done;
        for (std::uint32_t y = 0; y < wanted; ++y) {
            state.rowPointers[0][y] = target.row(done + y);
        }
        JDIMENSION read = 0;
        if (!libjpeg::readScanlines(&cinfo, state.rowPointers[0].data(), wanted, &read)) {
            state.broken = true;
            return _decodeError();
        }
        if (read == 0) {
            state.broken = true;
            return hr::badImage;
        }
        done += read;
    }
    if (state.cmykRows) {
        for (std::uint32_t y = 0; y < done; ++y) {
            imaging_basics::invertedCmykToBgr(state.cmykRows->row(y), cinfo.output_width, band.row(y));
        }
    }
    rows = done;
    return hr::ok;
}

}  // namespace pixmill::imaging
