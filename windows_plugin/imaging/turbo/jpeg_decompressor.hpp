#pragma once

#include <cstdint>
#include <memory>

#include "windows_plugin/imaging/band_producer.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill::imaging {

// One decoding of a JPEG file with libjpeg(-turbo), band by band (see IBandProducer). open() reads the
// header; setOutput() chooses the reduction and the pixel format; produce() decodes from the top.
class JpegDecompressor final : public IBandProducer {
  public:
    // How the file stores its colour.
    enum class Colour { gray, ycbcr420, colour, cmyk };

    // hr::badHeader when the header cannot be read, or the file's read error.
    static HRESULT open(std::shared_ptr<const platform::InputFile> file,
                        std::unique_ptr<JpegDecompressor>& decompressor);
    ~JpegDecompressor() override;
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    [[nodiscard]] std::uint32_t imageWidth() const noexcept;
    [[nodiscard]] std::uint32_t imageHeight() const noexcept;
    [[nodiscard]] Colour colour() const noexcept;

    // Decodes at 1/denominator of the size (1, 2, 4 or 8: the inverse DCT computes fewer pixels per
    // block). Files with 4:2:0 colour decode to their YCbCr planes without any conversion when the format
    // that gives is taken: 4:2:0 at full size, 4:4:4 when reduced (libjpeg then decodes the chroma at the
    // reduced luma's size rather than half of it). Otherwise BGR (gray for gray files, CMYK converted).
    // Once, before the first band.
    HRESULT setOutput(std::uint32_t denominator, bool acceptsYcbcr420, bool acceptsYcbcr444);

    [[nodiscard]] std::uint32_t width() const noexcept override;
    [[nodiscard]] std::uint32_t height() const noexcept override;
    [[nodiscard]] PixelFormat format() const noexcept override;
    HRESULT createBand(std::shared_ptr<Bitmap>& band) override;
    // A warning (data that ends early, damaged data) still gives rows, with the damage filled in; a fatal
    // error is hr::badImage (or the file's read error), after which nothing more is decoded.
    HRESULT produce(Bitmap& band, std::uint32_t& rows) override;

  private:
    struct State;
    explicit JpegDecompressor(std::unique_ptr<State> state);
    HRESULT _decodeError() const noexcept;

    std::unique_ptr<State> _state;
};

}  // namespace pixmill::imaging
