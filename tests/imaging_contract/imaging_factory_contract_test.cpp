// The imaging factory's objects, one by one, as the pipeline uses them: what every backend must give.

#include <gtest/gtest.h>

#include "tests/imaging_contract/wine_gaps.hpp"
#include "tests/support/imaging_fixtures.hpp"

namespace pixmill {
namespace {

using imaging::BitmapTransform;
using imaging::InterpolationMode;
using imaging::PropVariant;
using quorvel::test::TempDir;

// Opens the first frame of a file. The checks are EXPECT because ASSERT returns without a value
// and cannot be used in a function that returns one. After a failure the result can therefore be
// null, and callers must test it before use.
std::shared_ptr<imaging::IBitmapFrameDecode> frameOf(imaging::IImagingFactory& factory,
                                                     const std::filesystem::path& path) {
    std::shared_ptr<imaging::IBitmapDecoder> decoder;
    std::shared_ptr<imaging::IBitmapFrameDecode> frame;
    EXPECT_EQ(factory.createDecoderFromFilename(path, decoder), hr::ok);
    if (decoder) {
        EXPECT_EQ(decoder->getFrame(0, frame), hr::ok);
    }
    return frame;
}

TEST(ImagingFactoryContract, DecodesTheSizeAndPixelsOfAJpeg) {
    TempDir folder;
    test::writeTestJpeg(folder / "photo.jpg", 320, 240);
    const auto factory = test::imagingFactory();
    const auto frame = frameOf(*factory, folder / "photo.jpg");
    ASSERT_NE(frame, nullptr);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ASSERT_EQ(frame->getSize(width, height), hr::ok);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    const auto image = test::decodeImage(folder / "photo.jpg");
    ASSERT_TRUE(image.has_value());
    test::RgbImage expected{320, 240, test::testPicture(320, 240)};
    // JPEG is lossy, so the decoded pixels are held to a small mean difference from the drawn
    // picture, not to equality.
    EXPECT_LT(test::meanDifference(*image, expected), 3.0);
}

TEST(ImagingFactoryContract, ReadsTheMakerAndOrientationOfTheMainImage) {
    SKIP_ON_WINE_GAP(test::jpegMetadataUnread(), "does not read JPEG metadata through its decoder");
    TempDir folder;
    test::writeTestJpeg(folder / "photo.jpg", 64, 48, test::exifSegment("NIKON CORPORATION", 8));
    const auto factory = test::imagingFactory();
    const auto frame = frameOf(*factory, folder / "photo.jpg");
    ASSERT_NE(frame, nullptr);
    std::shared_ptr<imaging::IMetadataQueryReader> reader;
    ASSERT_EQ(frame->getMetadataQueryReader(reader), hr::ok);
    PropVariant maker;
    ASSERT_EQ(reader->getMetadataByName("/app1/ifd/{ushort=271}", maker), hr::ok);
    // The kind of value matters as well as its content: orientationTransform gives no turn for an
    // orientation held as a 32-bit number, so the reader must deliver the maker as narrow text and
    // the orientation as a 16-bit number.
    EXPECT_EQ(maker, PropVariant(std::string("NIKON CORPORATION")));
    PropVariant orientation;
    ASSERT_EQ(reader->getMetadataByName("/app1/ifd/{ushort=274}", orientation), hr::ok);
    EXPECT_EQ(orientation, PropVariant(std::uint16_t{8}));
    PropVariant missing;
    // A tag that cannot be found must come back as a failure, which is how the pipeline can tell a
    // missing value from an empty one.
    EXPECT_TRUE(failed(reader->getMetadataByName("/app1/ifd/{ushort=305}", missing)));
}

TEST(ImagingFactoryContract, TurnsAQuarterClockwise) {
    SKIP_ON_WINE_GAP(test::quarterTurnsMissing(), "does not rotate bitmaps");
    const auto factory = test::imagingFactory();
    // Each turn is paired with the place where the top-left pixel of the 128 by 64 picture must
    // end up. A quarter turn clockwise makes the picture 64 wide and takes that pixel to the top
    // right, (63, 0). A half turn takes it to (127, 63), and three quarters to the bottom left,
    // (0, 127). A backend that turned the other way would swap the first and last corners and
    // fail.
    for (const auto& [transform, corner] : {std::pair{BitmapTransform::rotate90, std::pair{63, 0}},
                                            std::pair{BitmapTransform::rotate180, std::pair{127, 63}},
                                            std::pair{BitmapTransform::rotate270, std::pair{0, 127}}}) {
        SCOPED_TRACE(static_cast<int>(transform));
        std::shared_ptr<imaging::IBitmapFlipRotator> rotator;
        ASSERT_EQ(factory->createBitmapFlipRotator(rotator), hr::ok);
        ASSERT_EQ(rotator->initialize(std::make_shared<test::MemoryBitmapSource>(test::testBitmap(128, 64)),
                                      transform),
                  hr::ok);
        std::shared_ptr<imaging::Bitmap> turned;
        ASSERT_EQ(imaging::renderFull(*rotator, turned), hr::ok);
        // Only quarter turns swap width and height. The sizes are asserted before the pixel is
        // read, because the corner lies inside the bitmap only if they are right.
        const bool quarter = transform != BitmapTransform::rotate180;
        ASSERT_EQ(turned->width(), quarter ? 64u : 128u);
        ASSERT_EQ(turned->height(), quarter ? 128u : 64u);
        // Rows are reached by y, then three bytes for each pixel across.
        const std::uint8_t* pixel = turned->row(static_cast<std::uint32_t>(corner.second)) + corner.first * 3;
        EXPECT_EQ(pixel[0], 255);  // the white marker, top-left before the turn
        EXPECT_EQ(pixel[1], 255);
        EXPECT_EQ(pixel[2], 255);
    }
}

TEST(ImagingFactoryContract, ScalesWithEitherInterpolationToTheSizeAsked) {
    const auto factory = test::imagingFactory();
    std::vector<std::vector<std::uint8_t>> results;
    for (const InterpolationMode mode : {InterpolationMode::linear, InterpolationMode::cubic}) {
        std::shared_ptr<imaging::IBitmapScaler> scaler;
        ASSERT_EQ(factory->createBitmapScaler(scaler), hr::ok);
        ASSERT_EQ(scaler->initialize(std::make_shared<test::MemoryBitmapSource>(test::testBitmap(600, 400)),
                                     150, 100, mode),
                  hr::ok);
        std::shared_ptr<imaging::Bitmap> scaled;
        ASSERT_EQ(imaging::renderFull(*scaler, scaled), hr::ok);
        ASSERT_EQ(scaled->width(), 150u);
        ASSERT_EQ(scaled->height(), 100u);
        results.emplace_back();
        for (std::uint32_t y = 0; y < scaled->height(); ++y) {
            // Takes only the 450 bytes of pixels in each row, so padding at the end of a row
            // cannot make the two results differ.
            results.back().insert(results.back().end(), scaled->row(y), scaled->row(y) + 150 * 3);
        }
    }
    // This gap can be seen only in the output, so both modes are rendered, and their sizes
    // checked, before the test can be skipped.
    SKIP_ON_WINE_GAP(results[0] == results[1], "ignores the scaler's interpolation mode");
    EXPECT_NE(results[0], results[1]);
}

TEST(ImagingFactoryContract, ConvertsGrayToBgr) {
    const auto factory = test::imagingFactory();
    std::shared_ptr<imaging::Bitmap> gray;
    ASSERT_EQ(imaging::Bitmap::create(4, 2, imaging::PixelFormat::gray8, gray), hr::ok);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // The values run from 0 to 160, at x = 3 and y = 1, so they fit in a byte, and
            // neighbours differ, which exposes a shifted pixel or row.
            gray->row(y)[x] = static_cast<std::uint8_t>(40 * (x + y));
        }
    }
    std::shared_ptr<imaging::IFormatConverter> converter;
    ASSERT_EQ(factory->createFormatConverter(converter), hr::ok);
    std::shared_ptr<imaging::Bitmap> bgr;
    // The result is kept instead of asserted at once, because the gap may appear either in
    // initialize or only when the pixels are rendered. Both failures reach the skip below, and
    // without the gap the assertion after it still catches them.
    HRESULT result =
        converter->initialize(std::make_shared<test::MemoryBitmapSource>(gray), imaging::PixelFormat::bgr24);
    if (succeeded(result)) {
        result = imaging::renderFull(*converter, bgr);
    }
    SKIP_ON_WINE_GAP(failed(result), "does not convert 8-bit gray to 24-bit BGR");
    ASSERT_EQ(result, hr::ok);
    ASSERT_EQ(bgr->format(), imaging::PixelFormat::bgr24);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            for (std::uint32_t c = 0; c < 3; ++c) {
                // Gray becomes three equal channels: the value 80 at (2, 0) must give 80, 80, 80.
                // The index x * 3 + c steps through the packed channels of a row.
                EXPECT_EQ(bgr->row(y)[x * 3 + c], 40 * (x + y)) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace pixmill
