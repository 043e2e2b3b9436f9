#pragma once

// Photos written and read through the imaging factory of the build (libjpeg-turbo here, the Windows
// Imaging Component in the Windows build), for the tests that run against every backend: they bring no
// codec of their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_pictures.hpp"
#include "windows_plugin/imaging/bitmap_row_reader.hpp"
#include "windows_plugin/imaging/imaging_factory.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pixmill::test {

// Whether this program runs under Wine rather than on Windows (Wine's ntdll tells its version).
inline bool runsUnderWine() {
#if defined(_WIN32)
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A source over pixels in memory, what a test hands to an encoder.
class MemoryBitmapSource final : public imaging::IBitmapSource {
  public:
    explicit MemoryBitmapSource(std::shared_ptr<const imaging::Bitmap> pixels) : _pixels(std::move(pixels)) {}

    HRESULT getSize(std::uint32_t& width, std::uint32_t& height) override {
        width = _pixels->width();
        height = _pixels->height();
        return hr::ok;
    }
    HRESULT getPixelFormat(imaging::PixelFormat& format) override {
        format = _pixels->format();
        return hr::ok;
    }
    HRESULT openRows(const imaging::RenderRequest&, std::unique_ptr<imaging::IRowReader>& rows) override {
        rows = std::make_unique<imaging::BitmapRowReader>(_pixels);
        return hr::ok;
    }

  private:
    std::shared_ptr<const imaging::Bitmap> _pixels;
};

inline std::unique_ptr<imaging::IImagingFactory> imagingFactory() {
    std::unique_ptr<imaging::IImagingFactory> factory;
    EXPECT_EQ(imaging::createImagingFactory(factory), hr::ok);
    return factory;
}

// The test picture (see testPicture) as a BGR bitmap.
inline std::shared_ptr<imaging::Bitmap> testBitmap(int width, int height) {
    std::shared_ptr<imaging::Bitmap> bitmap;
    EXPECT_EQ(imaging::Bitmap::create(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                      imaging::PixelFormat::bgr24, bitmap),
              hr::ok);
    const std::vector<std::uint8_t> rgb = testPicture(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->row(static_cast<std::uint32_t>(y));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            row[x * 3 + 0] = pixel[2];
            row[x * 3 + 1] = pixel[1];
            row[x * 3 + 2] = pixel[0];
        }
    }
    return bitmap;
}

// Writes pixels as a JPEG file with the factory's encoder, then puts the EXIF block (when there is one)
// right after the start marker, where cameras put it. hr::ok or the first failure.
inline HRESULT writeJpeg(const std::filesystem::path& path,
                         const std::shared_ptr<const imaging::Bitmap>& pixels, const std::string& exif = {},
                         float quality = 0.9f) {
    std::filesystem::create_directories(path.parent_path());
    const auto factory = imagingFactory();
    std::shared_ptr<imaging::IOutputStream> stream;
    std::shared_ptr<imaging::IBitmapEncoder> encoder;
    std::shared_ptr<imaging::IBitmapFrameEncode> frame;
    std::shared_ptr<imaging::IEncoderOptions> options;
    MemoryBitmapSource source(pixels);
    imaging::PixelFormat format = pixels->format();
    for (const auto& step : std::initializer_list<std::function<HRESULT()>>{
             [&] { return factory->createStream(stream); },
             [&] { return stream->initializeFromFilename(path); },
             [&] { return factory->createEncoder(imaging::ContainerFormat::jpeg, encoder); },
             [&] { return encoder->initialize(stream); },
             [&] { return encoder->createNewFrame(frame, options); },
             [&] { return options ? options->write("ImageQuality", quality) : hr::ok; },
             [&] { return frame->initialize(options.get()); },
             [&] { return frame->setSize(pixels->width(), pixels->height()); },
             [&] { return frame->setPixelFormat(format); },
             [&] { return frame->writeSource(source); },
             [&] { return frame->commit(); },
             [&] { return encoder->commit(); },
         }) {
        if (const HRESULT result = step(); failed(result)) {
            return result;
        }
    }
    if (!exif.empty()) {
        std::string bytes = quorvel::test::readFile(path);
        bytes.insert(2, exif);
        quorvel::test::writeFile(path, bytes);
    }
    return hr::ok;
}

// A JPEG of the test picture, with an EXIF block when one is given.
inline void writeTestJpeg(const std::filesystem::path& path, int width, int height,
                          const std::string& exif = {}) {
    ASSERT_EQ(writeJpeg(path, testBitmap(width, height), exif), hr::ok) << path;
}

// The size of an image file as the factory's decoder reads it.
inline std::optional<std::pair<std::uint32_t, std::uint32_t>> imageSize(const std::filesystem::path& path) {
    const auto factory = imagingFactory();
    std::shared_ptr<imaging::IBitmapDecoder> decoder;
    std::shared_ptr<imaging::IBitmapFrameDecode> frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (failed(factory->createDecoderFromFilename(path, decoder)) || failed(decoder->getFrame(0, frame)) ||
        failed(frame->getSize(width, height))) {
        return std::nullopt;
    }
    return std::pair{width, height};
}

// The pixels of an image file as the factory's decoder gives them, in RGB.
inline std::optional<RgbImage> decodeImage(const std::filesystem::path& path) {
    const auto factory = imagingFactory();
    std::shared_ptr<imaging::IBitmapDecoder> decoder;
    std::shared_ptr<imaging::IBitmapFrameDecode> frame;
    std::shared_ptr<imaging::Bitmap> pixels;
    if (failed(factory->createDecoderFromFilename(path, decoder)) || failed(decoder->getFrame(0, frame)) ||
        failed(imaging::renderFull(*frame, pixels))) {
        return std::nullopt;
    }
    const bool gray = pixels->format() == imaging::PixelFormat::gray8;
    RgbImage image{static_cast<int>(pixels->width()), static_cast<int>(pixels->height()), {}};
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = pixels->row(static_cast<std::uint32_t>(y));
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                out[c] = gray ? row[x] : row[x * 3 + 2 - c];
            }
        }
    }
    return image;
}

// Whether a JPEG file's segments before its image data hold an EXIF block.
inline bool hasExifBlock(const std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length =
            static_cast<unsigned char>(jpeg[at + 2]) * 256u + static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xDA) {
            break;  // the image data
        }
        if (marker == 0xE1 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0) {
            return true;
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace pixmill::test
