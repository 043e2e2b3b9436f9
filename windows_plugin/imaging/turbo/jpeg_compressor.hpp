#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/imaging/bitmap.hpp"
#include "windows_plugin/imaging/encoder.hpp"

namespace pixmill::imaging {

// One baseline JPEG written with libjpeg(-turbo) to a stream while its rows come in: YCbCr with 4:2:0
// chroma (from BGR, or from YCbCr 4:2:0 planes taken as they are) or gray, standard Huffman tables,
// quantisation tables scaled to the quality, a JFIF header and no other metadata: what TurboJPEG writes
// for the same pixels and quality (the fast integer DCT below quality 96, the accurate one above).
class JpegCompressor {
  public:
    // format: bgr24, ycbcr420 or gray8; quality 1 to 100.
    static HRESULT start(IOutputStream& stream, std::uint32_t width, std::uint32_t height, PixelFormat format,
                         int quality, std::unique_ptr<JpegCompressor>& compressor);
    ~JpegCompressor();
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;

    // The next rows from the top, in the format of start() (bands of ycbcr420 start at even rows).
    HRESULT write(const Band& band);
    // After the last row: the end of the file goes to the stream.
    HRESULT finish();

  private:
    struct State;
    explicit JpegCompressor(std::unique_ptr<State> state);
    HRESULT _writeError() const noexcept;
    HRESULT _writePlanes(const Band& band);
    HRESULT _flushPlanes(std::uint32_t rows);

    std::unique_ptr<State> _state;
};

}  // namespace pixmill::imaging
