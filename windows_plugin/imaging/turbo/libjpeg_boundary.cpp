/*
 * Connects libjpeg's C callbacks to the program's files, streams and HRESULTs. The use...
 * functions install an error manager, a file source or a stream destination; the wrappers at the
 * end then make one libjpeg call each. A fatal error in that call, or a failed read or write in a
 * callback, ends in a longjmp back to the wrapper, which returns false. A failed read or write
 * also leaves its HRESULT in streamError. The error manager must be installed before any wrapper
 * runs, since the jump buffer lives in it.
 */
#include "windows_plugin/imaging/turbo/libjpeg_boundary.hpp"

#include <new>

#include <jerror.h>

namespace pixmill::imaging::libjpeg {

namespace {

ErrorManager& errorsOf(j_common_ptr cinfo) {
    // err points at the base member, so the cast holds only while base comes first in
    // ErrorManager.
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

// libjpeg requires error_exit not to return. The jump runs no destructors, so the functions it
// leaves must not hold objects that need them.
[[noreturn]] void jumpBack(j_common_ptr cinfo) {
    std::longjmp(errorsOf(cinfo).jump, 1);
}

void countWarning(j_common_ptr cinfo, int level) {
    // libjpeg gives warnings level -1 and trace messages 0 or more; the latter are dropped.
    if (level < 0) {
        ++cinfo->err->num_warnings;  // damaged data; the picture still comes, with the damage filled in
    }
}

void printNothing(j_common_ptr) {}

// A failure of our own file or stream, after libjpeg's fashion.
[[noreturn]] void failStream(j_common_ptr cinfo, HRESULT error, int code) {
    // Stored before the jump because the wrapper's caller gets only false and looks here for the
    // cause.
    errorsOf(cinfo).streamError = error;
    cinfo->err->msg_code = code;
    jumpBack(cinfo);
}

// Nothing is left to do, as useFileSource() has already set up an empty buffer at offset 0.
void initSource(j_decompress_ptr) {}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto& source = *reinterpret_cast<FileSource*>(cinfo->src);
    std::size_t read = 0;
    if (const HRESULT result = source.file->readAt(source.offset, source.buffer, source.bufferSize, read);
        failed(result)) {
        failStream(reinterpret_cast<j_common_ptr>(cinfo), result, JERR_FILE_READ);
    }
    // offset is always the file position just after the buffered bytes; skipInputData() relies on
    // this.
    source.offset += read;
    if (read == 0) {
        // A file that ends early: an end marker, so that what is there still decodes (the rest gray).
        static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // endOfImage is static because libjpeg reads through this pointer after the function has
        // returned. Should it ask again, the read at the end gives 0 once more and the marker is
        // supplied again.
        source.base.next_input_byte = endOfImage;
        source.base.bytes_in_buffer = sizeof endOfImage;
        return TRUE;
    }
    source.base.next_input_byte = source.buffer;
    source.base.bytes_in_buffer = read;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
    auto& source = *reinterpret_cast<FileSource*>(cinfo->src);
    if (count <= 0) {
        return;
    }
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= source.base.bytes_in_buffer) {
        source.base.next_input_byte += skip;
        source.base.bytes_in_buffer -= skip;
        return;
    }
    // The buffered bytes are already counted in offset, so only the remainder is added: skipping
    // 1000 with 300 in the buffer moves it on by 700.
    source.offset += skip - source.base.bytes_in_buffer;  // the next fill reads from there
    source.base.bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr) {}

HRESULT writeNoThrow(IOutputStream& stream, const JOCTET* bytes, std::size_t count) noexcept {
    // Nothing may unwind through libjpeg.
    try {
        return stream.write(bytes, count);
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    } catch (...) {
        return hr::fail;
    }
}

void writeToStream(j_compress_ptr cinfo, std::size_t count) {
    auto& destination = *reinterpret_cast<StreamDestination*>(cinfo->dest);
    if (const HRESULT result = writeNoThrow(*destination.stream, destination.buffer, count); failed(result)) {
        failStream(reinterpret_cast<j_common_ptr>(cinfo), result, JERR_FILE_WRITE);
    }
}

void initDestination(j_compress_ptr cinfo) {
    auto& destination = *reinterpret_cast<StreamDestination*>(cinfo->dest);
    destination.base.next_output_byte = destination.buffer;
    destination.base.free_in_buffer = destination.bufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto& destination = *reinterpret_cast<StreamDestination*>(cinfo->dest);
    writeToStream(cinfo, destination.bufferSize);  // a full buffer, whatever free_in_buffer says
    // libjpeg expects the callback to reset both the pointer and the free count before it goes on
    // writing.
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto& destination = *reinterpret_cast<StreamDestination*>(cinfo->dest);
    // Only the used part is written: with a buffer of 1000 bytes and 200 free, 800 go out.
    writeToStream(cinfo, destination.bufferSize - destination.base.free_in_buffer);
}

}  // namespace

void useErrorManager(ErrorManager& errors) {
    // Fills in the whole table of handlers, so the replacements have to come after it.
    jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpBack;
    errors.base.emit_message = countWarning;
    errors.base.output_message = printNothing;
    errors.streamError = hr::ok;
}

void useFileSource(j_decompress_ptr cinfo, FileSource& source, const platform::InputFile& file,
                   JOCTET* buffer, std::size_t bufferSize) {
    source.base.init_source = initSource;
    source.base.fill_input_buffer = fillInputBuffer;
    source.base.skip_input_data = skipInputData;
    source.base.resync_to_restart = jpeg_resync_to_restart;
    source.base.term_source = termSource;
    source.base.next_input_byte = nullptr;
    // An empty buffer makes libjpeg call fillInputBuffer() for its first byte.
    source.base.bytes_in_buffer = 0;
    // Only pointers are stored here, so the file and the buffer must outlive the decompressor's
    // use of them.
    source.file = &file;
    source.offset = 0;
    source.buffer = buffer;
    source.bufferSize = bufferSize;
    cinfo->src = &source.base;
}

void useStreamDestination(j_compress_ptr cinfo, StreamDestination& destination, IOutputStream& stream,
                          JOCTET* buffer, std::size_t bufferSize) {
    destination.base.init_destination = initDestination;
    destination.base.empty_output_buffer = emptyOutputBuffer;
    destination.base.term_destination = termDestination;
    destination.stream = &stream;
    destination.buffer = buffer;
    destination.bufferSize = bufferSize;
    cinfo->dest = &destination.base;
}

// Each call below: the setjmp that error_exit jumps back to, then the libjpeg call. Nothing here has a
// destructor, and nothing is read after the jump but the return value.

bool createDecompress(j_decompress_ptr cinfo) {
    // A jump buffer is valid only until the function that called setjmp returns, so every wrapper
    // has to set it afresh.
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    return true;
}

bool readHeader(j_decompress_ptr cinfo) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // TRUE makes a stream that holds tables but no image a fatal error.
    return jpeg_read_header(cinfo, TRUE) == JPEG_HEADER_OK;
}

bool calcOutputDimensions(j_decompress_ptr cinfo) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    jpeg_calc_output_dimensions(cinfo);
    return true;
}

bool startDecompress(j_decompress_ptr cinfo) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // FALSE would mean that the source had run dry for now; fillInputBuffer() never reports that,
    // so failures come by the jump.
    return jpeg_start_decompress(cinfo) == TRUE;
}

bool readScanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION maxLines, JDIMENSION* read) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    *read = jpeg_read_scanlines(cinfo, rows, maxLines);
    return true;
}

bool readRawData(j_decompress_ptr cinfo, JSAMPIMAGE planes, JDIMENSION maxLines, JDIMENSION* read) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    *read = jpeg_read_raw_data(cinfo, planes, maxLines);
    return true;
}

bool createCompress(j_compress_ptr cinfo) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    jpeg_create_compress(cinfo);
    return true;
}

bool startCompress(j_compress_ptr cinfo, int quality, bool rawInput) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // Picks the colour space from in_color_space, which the caller must have set. It also resets
    // raw_data_in, the quality and the DCT method, so the settings below must follow it.
    jpeg_set_defaults(cinfo);  // YCbCr 4:2:0 (or gray), standard Huffman tables, JFIF
    cinfo->raw_data_in = rawInput ? TRUE : FALSE;
    // TRUE caps the scaled table entries at 255, which keeps the file baseline even at very low
    // qualities.
    jpeg_set_quality(cinfo, quality, TRUE);
    // As TurboJPEG: the fast DCT below quality 96, where its error is far below the quantisation's (0.03
    // to 0.23 dB on sample photos) and which encodes about a third faster, the accurate one above.
    cinfo->dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_IFAST;
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

bool writeScanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // A short count is reported as failure too, so true means that the rows were all taken.
    return jpeg_write_scanlines(cinfo, rows, count) == count;
}

bool writeRawData(j_compress_ptr cinfo, JSAMPIMAGE planes, JDIMENSION count) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // libjpeg takes exactly one row of MCUs per call, so count must equal that: 16 luma rows for
    // 4:2:0. Passing 32 would write 16 and return false.
    return jpeg_write_raw_data(cinfo, planes, count) == count;
}

bool finishCompress(j_compress_ptr cinfo) {
    if (setjmp(errorsOf(reinterpret_cast<j_common_ptr>(cinfo)).jump) != 0) {
        return false;
    }
    // Writes out what is still buffered through termDestination(), so a stream failure can surface
    // as late as here.
    jpeg_finish_compress(cinfo);
    return true;
}

}  // namespace pixmill::imaging::libjpeg
