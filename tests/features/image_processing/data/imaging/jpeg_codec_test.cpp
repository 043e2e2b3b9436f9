/*
 * Checks the JPEG encoder and decoder on synthetic pictures. Encoder cases parse the produced
 * bytes for markers, tables and APP1 segments, or decode them with the helper decodeJpeg instead
 * of JpegDecoder. Decoder cases begin with bytes made by test helpers or by TurboJPEG directly.
 * The decoder returns a view rather than plain pixels, so those cases pass it through shown and
 * toPixels before layoutOf or a pixel comparison can use it.
 */
#include <gtest/gtest.h>

#include "src/core/exif/exif_reader.hpp"
#include "src/features/image_processing/data/imaging/jpeg_decoder.hpp"
#include "src/features/image_processing/data/imaging/jpeg_encoder.hpp"
#include "src/features/image_processing/data/imaging/nearest_neighbour.hpp"
#include "tests/features/image_processing/support/jpeg_structure.hpp"
#include "tests/features/image_processing/support/test_jpeg.hpp"

namespace quorvel {
namespace {

using namespace test;

RasterImage toRaster(const Pixels& pixels) {
    return {pixels.width, pixels.height, pixels.rgb};
}

Pixels toPixels(const RasterImage& image) {
    return {image.width, image.height, image.pixels};
}

// Flattens the decoded view by sampling it at its own size: floor(x * w / w) is x, so no pixel is
// lost or doubled and the only change is the turn that the view applies.
RasterImage shown(const DecodedJpeg& decoded) {
    return resampleNearest(decoded.image, decoded.image.width(), decoded.image.height());
}

TEST(JpegEncoderTest, writesBaselineWithoutChromaSubsamplingAndTheStandardQualityScaling) {
    const RasterImage picture = toRaster(quadrantPicture(64, 48));
    struct Case {
        int requested;
        int applied;
    };
    // Requests outside 1 to 100 are clamped, not refused: 0 and -5 must give the tables of quality
    // 1, and 150 those of 100.
    for (const Case test : {Case{75, 75}, Case{90, 90}, Case{50, 50}, Case{10, 10}, Case{1, 1}, Case{0, 1},
                            Case{-5, 1}, Case{100, 100}, Case{150, 100}}) {
        SCOPED_TRACE(test.requested);
        const JpegStructure structure = readJpegStructure(JpegEncoder::encode(picture, test.requested));
        EXPECT_EQ(structure.frameMarkers, std::vector<unsigned>{0xC0});
        // The high and low half of each byte are the horizontal and vertical factor. 0x11 for all
        // three components means full-resolution chroma, while 4:2:0 would start with 0x22.
        EXPECT_EQ(structure.samplingFactors, (std::vector<unsigned>{0x11, 0x11, 0x11}));
        ASSERT_EQ(structure.quantisationTables.size(), 2u);
        // Precision 0 means 8-bit table entries, which baseline needs even at quality 1, where
        // scaled entries have to be capped at 255.
        EXPECT_EQ(structure.quantisationPrecisions, (std::vector<int>{0, 0}));
        EXPECT_EQ(structure.quantisationTables[0], standardTable(0, test.applied));
        EXPECT_EQ(structure.quantisationTables[1], standardTable(1, test.applied));
    }
}

TEST(JpegEncoderTest, writesTheExifDataLeavingOutTagsTooLargeForItsSegment) {
    const RasterImage picture = toRaster(quadrantPicture(32, 32));
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Canon");
    const std::string withExif = JpegEncoder::encode(picture, 80, exif);
    EXPECT_EQ(readJpegStructure(withExif).app1Segments, 1);
    EXPECT_EQ(layoutOf(decodeJpeg(withExif)), storedLayout);

    // An APP1 segment holds at most 64 KiB: the oversized tag goes, the rest stays.
    exif["Exif.Image.ImageDescription"] = std::string(70000, 'x');
    // The map still holds the Make tag from above. A segment's 16-bit length counts its own two
    // bytes, so at most 65533 bytes can follow and a 70000-byte description cannot fit.
    const std::string tooLarge = JpegEncoder::encode(picture, 80, exif);
    EXPECT_EQ(layoutOf(decodeJpeg(tooLarge)), storedLayout);
    const ExifTags tags = ExifReader::readFromBytes(tooLarge);
    EXPECT_EQ(tags.at("Image Make").printable, "Canon");
    EXPECT_EQ(tags.count("Image ImageDescription"), 0u);
}

TEST(JpegDecoderTest, showsThePictureUprightAndDropsTheOrientationAndTheThumbnail) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const DecodedJpeg decoded = JpegDecoder::decode(testPhoto(64, 48,
                                                                  {.make = "Apple",
                                                                   .orientation = orientation,
                                                                   .dateTimeOriginal = "2023:05:17 14:22:31",
                                                                   .withThumbnail = true}));
        // Orientations 5 to 8 exchange the axes, so the stored 64 x 48 is shown as 48 x 64.
        const bool sideways = orientation >= 5;
        EXPECT_EQ(decoded.image.width(), sideways ? 48 : 64);
        EXPECT_EQ(decoded.image.height(), sideways ? 64 : 48);
        EXPECT_EQ(layoutOf(toPixels(shown(decoded))), uprightLayout(orientation));

        const Exiv2::ExifData& exif = decoded.exifData;
        // The view already turns the pixels, so a tag left in the metadata would make a viewer
        // turn a re-encoded picture a second time.
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.JPEGInterchangeFormat")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation")), exif.end());
        ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Make")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Make"))->toString(), "Apple");
        ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal")), exif.end());
    }
}

TEST(JpegDecoderTest, readsGreyscaleAndAdobeCmykPictures) {
    {
        tjhandle handle = tjInitCompress();
        std::vector<std::uint8_t> grey(32 * 16, 200);
        // Starting from null and 0 lets TurboJPEG allocate the buffer, which then has to be
        // released with tjFree once its bytes are copied.
        unsigned char* output = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(handle, grey.data(), 32, 0, 16, TJPF_GRAY, &output, &size, TJSAMP_GRAY, 90, 0),
                  0);
        const std::string jpeg(reinterpret_cast<const char*>(output), size);
        tjFree(output);
        tjDestroy(handle);
        const Pixels pixels = toPixels(shown(JpegDecoder::decode(jpeg)));
        EXPECT_EQ(pixels.width, 32);
        EXPECT_NEAR(pixels.at(5, 5).green, 200, 2);
        EXPECT_NEAR(pixels.at(5, 5).red, 200, 2);
    }
    {
        // Adobe CMYK is stored inverted: the ink-free RGB colour (r, g, b) is (r, g, b, 255).
        const Pixels rgb = quadrantPicture(32, 32);
        std::vector<std::uint8_t> cmyk;
        for (std::size_t offset = 0; offset < rgb.rgb.size(); offset += 3) {
            // With 255 in the fourth byte, channel * 255 / 255 gives back the channel, so the
            // decoded quadrants should match the RGB picture they came from.
            cmyk.insert(cmyk.end(), {rgb.rgb[offset], rgb.rgb[offset + 1], rgb.rgb[offset + 2], 255});
        }
        tjhandle handle = tjInitCompress();
        unsigned char* output = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(handle, cmyk.data(), 32, 0, 32, TJPF_CMYK, &output, &size, TJSAMP_444, 95, 0),
                  0);
        const std::string jpeg(reinterpret_cast<const char*>(output), size);
        tjFree(output);
        tjDestroy(handle);
        EXPECT_EQ(layoutOf(toPixels(shown(JpegDecoder::decode(jpeg)))), storedLayout);
    }
}

// Each channel is the ink times the black over 255, rounded to the nearest level, as the native plugin
// converts the same photos: checked on every pixel against the CMYK values TurboJPEG decodes.
TEST(JpegDecoderTest, convertsAdobeCmykToTheNearestRgbLevel) {
    constexpr int width = 64;
    constexpr int height = 64;
    std::vector<std::uint8_t> cmyk;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            cmyk.insert(cmyk.end(),
                        {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                         static_cast<std::uint8_t>(255 - x * 2), static_cast<std::uint8_t>(128 + y)});
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* output = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(
        tjCompress2(handle, cmyk.data(), width, 0, height, TJPF_CMYK, &output, &size, TJSAMP_444, 95, 0), 0);
    const std::string jpeg(reinterpret_cast<const char*>(output), size);
    tjFree(output);
    tjDestroy(handle);
    // Lossy coding alters the inks, so the expected colours are computed from what TurboJPEG
    // decodes out of the same file and not from the input bytes.
    std::vector<std::uint8_t> stored(cmyk.size());
    handle = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(),
                            stored.data(), width, 0, height, TJPF_CMYK, 0),
              0);
    tjDestroy(handle);

    const Pixels pixels = toPixels(shown(JpegDecoder::decode(jpeg)));
    ASSERT_EQ(pixels.rgb.size(), static_cast<std::size_t>(width * height * 3));
    int mismatches = 0;
    for (std::size_t index = 0; index < static_cast<std::size_t>(width * height); ++index) {
        const std::uint8_t* ink = &stored[index * 4];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Adding 127 before the integer division rounds to nearest: 100 * 201 = 20100 is 78.8
            // levels, and 20227 / 255 gives 79, where plain division would give 78. As 255 is odd
            // there are no ties.
            const int expected = (ink[channel] * ink[3] + 127) / 255;
            mismatches += pixels.rgb[index * 3 + channel] != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(JpegDecoderTest, decodesWhatThereIsOfATruncatedPicture) {
    const std::string jpeg = encodeJpeg(quadrantPicture(64, 64));
    // FF DA opens the scan. The cut falls halfway between it and the end, so headers and tables
    // stay whole and just the coded pixels are short.
    const std::size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const DecodedJpeg decoded =
        JpegDecoder::decode(std::string_view(jpeg).substr(0, scan + (jpeg.size() - scan) / 2));
    EXPECT_EQ(decoded.image.width(), 64);
    EXPECT_EQ(decoded.image.height(), 64);
    // A baseline scan runs from top to bottom, so the first quadrant is the one that half the data
    // can be relied on to cover.
    EXPECT_EQ(layoutOf(toPixels(shown(decoded)))[0], Quadrant::red);
}

TEST(JpegDecoderTest, refusesWhatIsNoJpegAndSizesItWillNotAllocate) {
    EXPECT_THROW(JpegDecoder::decode(""), std::runtime_error);
    EXPECT_THROW(JpegDecoder::decode("GIF89a not a jpeg"), std::runtime_error);
    EXPECT_THROW(JpegDecoder::decode(std::string("\xFF\xD8\xFF\xD9", 4)), std::runtime_error);

    // A small file that declares 65000 x 65000 pixels in its frame header.
    std::string jpeg = encodeJpeg(quadrantPicture(16, 16));
    const std::size_t frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the two marker bytes come a two-byte length and one precision byte, so height sits at
    // +5 and +6 and width at +7 and +8, high byte first. 0xFDE8 is 65000, which as RGB would take
    // about 12.7 GB.
    jpeg[frame + 5] = jpeg[frame + 7] = static_cast<char>(0xFD);
    jpeg[frame + 6] = jpeg[frame + 8] = static_cast<char>(0xE8);
    EXPECT_THROW(JpegDecoder::decode(jpeg), std::runtime_error);
}

}  // namespace
}  // namespace quorvel
