#include "windows_plugin/imaging/turbo/jpeg_compressor.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <turbojpeg.h>

namespace pixmill::imaging {
namespace {

// A stream in memory that fails its n-th write (counting from 1) when told to.
class MemoryStream final : public IOutputStream {
  public:
    explicit MemoryStream(int failingWrite = 0) : _failingWrite(failingWrite) {}
    HRESULT initializeFromFilename(const std::filesystem::path&) override { return hr::ok; }
    HRESULT write(const std::uint8_t* data, std::size_t size) override {
        if (++writes == _failingWrite) {
            return hr::diskFull;
        }
        bytes.append(reinterpret_cast<const char*>(data), size);
        return hr::ok;
    }
    HRESULT commit() override { return hr::ok; }

    std::string bytes;
    int writes{0};

  private:
    int _failingWrite;
};

// Smooth planes (so that the JPEG keeps them closely) with noise when asked (so that it is large).
std::shared_ptr<Bitmap> picture(std::uint32_t width, std::uint32_t height, PixelFormat format,
                                int noise = 0) {
    std::shared_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::create(width, height, format, bitmap), hr::ok);
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < bitmap->planeCount(); ++i) {
        const Plane& plane = bitmap->plane(i);
        for (std::uint32_t y = 0; y < plane.height; ++y) {
            for (std::size_t x = 0; x < plane.rowBytes(); ++x) {
                const std::size_t pixel = x / plane.channels;
                const std::size_t channel = x % plane.channels + i;
                const int value = static_cast<int>(30 + pixel * 120 / std::max(1u, plane.width - 1) +
                                                   y * 60 / std::max(1u, plane.height - 1) + channel * 20) +
                                  (noise > 0 ? static_cast<int>(random() % noise) : 0);
                plane.row(y)[x] = static_cast<std::uint8_t>(std::min(value, 255));
            }
        }
    }
    bitmap->completeLumaPadding();  // TurboJPEG reads 4:2:0 luma in whole pairs of rows and columns
    return bitmap;
}

HRESULT compress(const Bitmap& bitmap, IOutputStream& stream, int quality, std::uint32_t bandRows = 16) {
    std::unique_ptr<JpegCompressor> compressor;
    if (const HRESULT result = JpegCompressor::start(stream, bitmap.width(), bitmap.height(), bitmap.format(),
                                                     quality, compressor);
        failed(result)) {
        return result;
    }
    for (std::uint32_t row = 0; row < bitmap.height(); row += bandRows) {
        if (const HRESULT result =
                compressor->write(bitmap.band(row, std::min(bandRows, bitmap.height() - row)));
            failed(result)) {
            return result;
        }
    }
    return compressor->finish();
}

TEST(JpegCompressor, WritesWhatTurboJpegWritesForTheSamePixels) {
    // Sizes that fill no whole block at the right and at the bottom, from every kind of input, in bands
    // of a few rows, on both sides of quality 96 (where the DCT changes): TurboJPEG, given the whole image
    // at once, writes the same file byte for byte, edges included.
    struct Case {
        PixelFormat format;
        std::uint32_t width, height;
    };
    const std::vector<Case> cases = {
        {PixelFormat::ycbcr420, 37, 19},   {PixelFormat::ycbcr420, 1, 1}, {PixelFormat::ycbcr420, 16, 33},
        {PixelFormat::ycbcr420, 400, 267}, {PixelFormat::bgr24, 37, 19},  {PixelFormat::bgr24, 1, 1},
        {PixelFormat::gray8, 37, 19},
    };
    for (const int quality : {75, 97}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " +
                         std::to_string(static_cast<int>(c.format)) + " quality " + std::to_string(quality));
            const auto source = picture(c.width, c.height, c.format, 60);
            MemoryStream stream;
            ASSERT_EQ(compress(*source, stream, quality, 6), hr::ok);

            tjhandle handle = tjInitCompress();
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            int status = 0;
            const auto width = static_cast<int>(c.width);
            const auto height = static_cast<int>(c.height);
            if (c.format == PixelFormat::ycbcr420) {
                const unsigned char* planes[3];
                int strides[3];
                for (std::uint32_t i = 0; i < 3; ++i) {
                    planes[i] = source->plane(i).data;
                    strides[i] = static_cast<int>(source->plane(i).stride);
                }
                status = tjCompressFromYUVPlanes(handle, planes, width, strides, height, TJSAMP_420, &jpeg,
                                                 &size, quality, 0);
            } else {
                const bool gray = c.format == PixelFormat::gray8;
                status = tjCompress2(handle, source->data(), width, static_cast<int>(source->stride()),
                                     height, gray ? TJPF_GRAY : TJPF_BGR, &jpeg, &size,
                                     gray ? TJSAMP_GRAY : TJSAMP_420, quality, 0);
            }
            ASSERT_EQ(status, 0);
            const std::string expected(reinterpret_cast<const char*>(jpeg), size);
            tjFree(jpeg);
            tjDestroy(handle);
            EXPECT_EQ(stream.bytes.size(), expected.size());
            EXPECT_TRUE(stream.bytes == expected);
        }
    }
}

TEST(JpegCompressor, AStreamThatFailsStopsItWithTheStreamsCode) {
    // Noise makes the file several times larger than the compressor's output buffer, so that bytes go out
    // while rows still come in, and at the end.
    const auto source = picture(1024, 768, PixelFormat::ycbcr420, 120);
    MemoryStream whole;
    ASSERT_EQ(compress(*source, whole, 95), hr::ok);
    ASSERT_GE(whole.writes, 3);
    for (int failing = 1; failing <= whole.writes; ++failing) {
        SCOPED_TRACE("write " + std::to_string(failing));
        MemoryStream stream(failing);
        EXPECT_EQ(compress(*source, stream, 95), hr::diskFull);
        EXPECT_EQ(stream.writes, failing);  // nothing written after the failure
    }
}

TEST(JpegCompressor, RefusesRowsOutOfOrder) {
    const auto source = picture(64, 64, PixelFormat::gray8);
    MemoryStream stream;
    std::unique_ptr<JpegCompressor> compressor;
    ASSERT_EQ(JpegCompressor::start(stream, 64, 64, PixelFormat::gray8, 90, compressor), hr::ok);
    EXPECT_EQ(compressor->write(source->band(16, 16)), hr::invalidArgument);
    ASSERT_EQ(compressor->write(source->band(0, 32)), hr::ok);
    EXPECT_EQ(compressor->finish(), hr::wrongState);  // rows missing
}

}  // namespace
}  // namespace pixmill::imaging
