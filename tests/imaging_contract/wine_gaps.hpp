#pragma once

// What the Windows Imaging Component of Wine 8 does not do, found out by trying it. A test that meets one
// of these gaps under Wine is skipped with the reason (never counted as passed); on Windows and with the
// libjpeg-turbo backend the gap is not looked for, and the test runs in full.

#include <gtest/gtest.h>

#include "tests/support/imaging_fixtures.hpp"
#include "windows_plugin/process_image_file.hpp"

namespace pixmill::test {

// Wine's JPEG decoder answers no metadata query.
inline bool jpegMetadataUnread() {
    quorvel::test::TempDir folder;
    const auto path = folder / "tagged.jpg";
    if (failed(writeJpeg(path, testBitmap(64, 48), exifSegment("Apple", 6)))) {
        return true;
    }
    const auto factory = imagingFactory();
    std::shared_ptr<imaging::IBitmapDecoder> decoder;
    std::shared_ptr<imaging::IBitmapFrameDecode> frame;
    if (failed(factory->createDecoderFromFilename(path, decoder)) || failed(decoder->getFrame(0, frame))) {
        return true;
    }
    return orientationTransform(*frame) != imaging::BitmapTransform::rotate90;
}

// Wine's flip-rotator gives no pixels for a quarter turn.
inline bool quarterTurnsMissing() {
    const auto factory = imagingFactory();
    std::shared_ptr<imaging::IBitmapFlipRotator> rotator;
    std::shared_ptr<imaging::Bitmap> pixels;
    return failed(factory->createBitmapFlipRotator(rotator)) ||
           failed(rotator->initialize(std::make_shared<MemoryBitmapSource>(testBitmap(16, 8)),
                                      imaging::BitmapTransform::rotate90)) ||
           failed(imaging::renderFull(*rotator, pixels));
}

// Wine's JPEG encoder writes every quality alike.
inline bool qualityIgnored() {
    quorvel::test::TempDir folder;
    const auto bitmap = testBitmap(320, 240);
    if (failed(writeJpeg(folder / "low.jpg", bitmap, {}, 0.2f)) ||
        failed(writeJpeg(folder / "high.jpg", bitmap, {}, 0.95f))) {
        return true;
    }
    return quorvel::test::readFile(folder / "low.jpg") == quorvel::test::readFile(folder / "high.jpg");
}

// Wine's scaler gives the same pixels whatever the interpolation mode.
inline bool interpolationIgnored() {
    const auto factory = imagingFactory();
    const auto scaled = [&](imaging::InterpolationMode mode) {
        std::shared_ptr<imaging::IBitmapScaler> scaler;
        std::shared_ptr<imaging::Bitmap> pixels;
        if (failed(factory->createBitmapScaler(scaler)) ||
            failed(scaler->initialize(std::make_shared<MemoryBitmapSource>(testBitmap(320, 240)), 100, 75,
                                      mode)) ||
            failed(imaging::renderFull(*scaler, pixels))) {
            return std::vector<std::uint8_t>();
        }
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t y = 0; y < pixels->height(); ++y) {
            bytes.insert(bytes.end(), pixels->row(y), pixels->row(y) + pixels->plane(0).rowBytes());
        }
        return bytes;
    };
    return scaled(imaging::InterpolationMode::linear) == scaled(imaging::InterpolationMode::cubic);
}

}  // namespace pixmill::test

// Skips the test, with the reason, when it runs under Wine and the gap shows.
#define SKIP_ON_WINE_GAP(gap, reason)                                             \
    if (::pixmill::test::runsUnderWine() && (gap)) {                              \
        GTEST_SKIP() << "Wine 8 " << (reason) << "; only Windows can check this"; \
    }
