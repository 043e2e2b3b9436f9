#pragma once

// The C-style boundary around libjpeg. libjpeg reports a fatal error by calling error_exit, which must
// not return: ours jumps (longjmp) back to the setjmp of the function below that made the libjpeg call.
// These functions own no C++ objects, so the jump skips no destructor; they return false after an error,
// and the caller turns that into a code. libjpeg's callbacks into our code (source and destination
// managers) never throw. Warnings are counted, never printed.

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/encoder.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging::libjpeg {

// The error manager of one libjpeg object (jpeg_error_mgr first, as libjpeg sees it).
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // Set by our source and destination managers when the file or stream fails, before they stop libjpeg.
    HRESULT streamError;
};

// Points the object's error handling at errors; call before creating the object.
void useErrorManager(ErrorManager& errors);

// Reads a JPEG file through a buffer, from any offset, for one decompressor.
struct FileSource {
    jpeg_source_mgr base;
    const platform::InputFile* file;
    std::uint64_t offset;  // of the next read
    JOCTET* buffer;
    std::size_t bufferSize;
};
// Sets cinfo's source; the source, its file and its buffer outlive the decompressor.
void useFileSource(j_decompress_ptr cinfo, FileSource& source, const platform::InputFile& file,
                   JOCTET* buffer, std::size_t bufferSize);

// Writes the compressed bytes to a stream through a buffer.
struct StreamDestination {
    jpeg_destination_mgr base;
    IOutputStream* stream;
    JOCTET* buffer;
    std::size_t bufferSize;
};
void useStreamDestination(j_compress_ptr cinfo, StreamDestination& destination, IOutputStream& stream,
                          JOCTET* buffer, std::size_t bufferSize);

// The libjpeg calls, each false after a fatal error (the object must then only be destroyed).
bool createDecompress(j_decompress_ptr cinfo);
bool readHeader(j_decompress_ptr cinfo);
bool calcOutputDimensions(j_decompress_ptr cinfo);
bool startDecompress(j_decompress_ptr cinfo);
bool readScanlines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION maxLines, JDIMENSION* read);
bool readRawData(j_decompress_ptr cinfo, JSAMPIMAGE planes, JDIMENSION maxLines, JDIMENSION* read);

bool createCompress(j_compress_ptr cinfo);
// Defaults for the input colour space set in cinfo, the quality's tables, then the start; rawInput: the
// rows come as YCbCr planes already subsampled.
bool startCompress(j_compress_ptr cinfo, int quality, bool rawInput);
bool writeScanlines(j_compress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count);
bool writeRawData(j_compress_ptr cinfo, JSAMPIMAGE planes, JDIMENSION count);
bool finishCompress(j_compress_ptr cinfo);

}  // namespace pixmill::imaging::libjpeg
