#include "windows_plugin/process_image_file.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"
#include "tests/windows_plugin/jpeg_test_files.hpp"

namespace pixmill {
namespace {

using quorvel::test::TempDir;
using quorvel::test::writeFile;
namespace fs = std::filesystem;

// The pipeline over libjpeg-turbo: its decoding paths, damaged and unusual files. (What every backend
// must do is in tests/imaging_contract.)
class ProcessImageFileTest : public ::testing::Test {
  protected:
    static test::RgbImage decoded(const fs::path& path) {
        auto image = test::decodeJpegFile(path);
        EXPECT_TRUE(image.has_value()) << path;
        return image.value_or(test::RgbImage{});
    }

    TempDir out;
};

TEST_F(ProcessImageFileTest, TheResultLooksLikeTheSourceShrunk) {
    // Against a plain box average of the decoded source: the same picture, no shift, no colour cast, for
    // 4:2:0 sources (decoded as YCbCr planes) and 4:4:4 sources (decoded as BGR), small and large reductions.
    for (const int subsampling : {TJSAMP_420, TJSAMP_444}) {
        for (const int factor : {2, 4, 8}) {
            SCOPED_TRACE("subsampling " + std::to_string(subsampling) + ", factor " + std::to_string(factor));
            const fs::path source = out / "source.jpg";
            writeFile(source, test::testJpeg(1600, 1200, {}, subsampling));
            const test::RgbImage full = decoded(source);
            const fs::path output = out / "output.jpg";
            ASSERT_EQ(ProcessImageFile(source, output, 1600 / factor, 95), hr::ok);
            const test::RgbImage result = decoded(output);
            ASSERT_EQ(result.width, 1600 / factor);
            test::RgbImage reference{result.width, result.height,
                                     std::vector<std::uint8_t>(result.rgb.size())};
            for (int y = 0; y < reference.height; ++y) {
                for (int x = 0; x < reference.width; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = 0; dy < factor; ++dy) {
                            for (int dx = 0; dx < factor; ++dx) {
                                sum += full.at(x * factor + dx, y * factor + dy)[c];
                            }
                        }
                        reference.rgb[(static_cast<std::size_t>(y) * reference.width + x) * 3 + c] =
                            static_cast<std::uint8_t>(sum / (factor * factor));
                    }
                }
            }
            EXPECT_LT(test::meanDifference(result, reference), 2.5);
        }
    }
}

// The source averaged over the area of each output pixel (pixels partly covered count in part).
test::RgbImage areaAverage(const test::RgbImage& source, int width, int height) {
    const auto weights = [](int from, int to) {
        // Per output index: the source indices it covers, with how much of each.
        std::vector<std::vector<std::pair<int, double>>> all(static_cast<std::size_t>(to));
        const double scale = static_cast<double>(from) / to;
        for (int i = 0; i < to; ++i) {
            const double begin = i * scale;
            const double end = (i + 1) * scale;
            for (int k = static_cast<int>(begin); k < from && k < end; ++k) {
                const double covered = std::min<double>(k + 1, end) - std::max<double>(k, begin);
                if (covered > 0) {
                    all[static_cast<std::size_t>(i)].emplace_back(k, covered / scale);
                }
            }
        }
        return all;
    };
    const auto columns = weights(source.width, width);
    const auto rows = weights(source.height, height);
    test::RgbImage result{width, height,
                          std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const auto& [sy, wy] : rows[static_cast<std::size_t>(y)]) {
                    for (const auto& [sx, wx] : columns[static_cast<std::size_t>(x)]) {
                        sum += wy * wx * source.at(sx, sy)[c];
                    }
                }
                result.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(sum, 0.0, 255.0)));
            }
        }
    }
    return result;
}

// Mean absolute difference over one row (or, with column set, one column) of two images of one size.
double lineDifference(const test::RgbImage& a, const test::RgbImage& b, int index, bool column) {
    const int length = column ? a.height : a.width;
    double sum = 0;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* pa = column ? a.at(index, i) : a.at(i, index);
        const std::uint8_t* pb = column ? b.at(index, i) : b.at(i, index);
        for (int c = 0; c < 3; ++c) {
            sum += std::abs(pa[c] - pb[c]);
        }
    }
    return sum / (3.0 * length);
}

TEST_F(ProcessImageFileTest, OddSizesComeOutWholeFromEveryDecodingPath) {
    // Sizes that fill no whole block, reduced in the DCT by 1, 1/2, 1/4 and 1/8 (4:2:0 colour decodes to
    // 4:2:0 planes, 4:4:4 planes, 4:4:4 planes and BGR on these), and other kinds of files: against the
    // source averaged over each pixel's area, the same picture, up to the last row and column.
    struct Case {
        int width, height, subsampling, maxDimension;
    };
    const std::vector<Case> cases = {
        {1001, 753, TJSAMP_420, 1001}, {1001, 753, TJSAMP_420, 1000}, {1001, 753, TJSAMP_420, 500},
        {1001, 753, TJSAMP_420, 250},  {1001, 753, TJSAMP_420, 125},  {753, 1001, TJSAMP_420, 333},
        {1001, 753, TJSAMP_444, 500},  {1001, 753, TJSAMP_422, 250},  {1001, 753, TJSAMP_GRAY, 500},
        {301, 201, TJSAMP_420, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", subsampling " +
                     std::to_string(c.subsampling) + ", box " + std::to_string(c.maxDimension));
        const fs::path source = out / "source.jpg";
        writeFile(source, test::testJpeg(c.width, c.height, {}, c.subsampling));
        const fs::path output = out / "output.jpg";
        ASSERT_EQ(ProcessImageFile(source, output, c.maxDimension, 95), hr::ok);
        const test::RgbImage result = decoded(output);
        const auto expectedSize = scaledSize(static_cast<std::uint32_t>(c.width),
                                             static_cast<std::uint32_t>(c.height), c.maxDimension);
        ASSERT_EQ(result.width, expectedSize ? static_cast<int>(expectedSize->width) : c.width);
        ASSERT_EQ(result.height, expectedSize ? static_cast<int>(expectedSize->height) : c.height);
        const test::RgbImage reference = areaAverage(decoded(source), result.width, result.height);
        EXPECT_LT(test::meanDifference(result, reference), 3.0);
        for (const bool column : {false, true}) {
            const int last = (column ? result.width : result.height) - 1;
            EXPECT_LT(lineDifference(result, reference, 0, column), 8.0)
                << (column ? "first column" : "first row");
            EXPECT_LT(lineDifference(result, reference, last, column), 8.0)
                << (column ? "last column" : "last row");
        }
    }
}

TEST_F(ProcessImageFileTest, DamagedImageDataGivesAPictureOrAnErrorNeverACrash) {
    // Bytes of the compressed image data overwritten here and there: libjpeg either fills the damage in
    // (a picture of the right size) or stops with an error; nothing is written then.
    const std::string good = test::testJpeg(640, 480);
    std::mt19937 random(11);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string damaged = good;
        const std::size_t from = round < 4 ? 2 : damaged.size() / 8;  // the first rounds also hit the header
        for (int i = 0; i < 12; ++i) {
            damaged[from + random() % (damaged.size() - from)] = static_cast<char>(random());
        }
        const fs::path source = out / "damaged.jpg";
        writeFile(source, damaged);
        const fs::path output = out / "result" / "damaged.jpg";
        fs::remove(output);
        for (const int box : {400, 200, 100}) {
            const HRESULT result = ProcessImageFile(source, output, box, 75);
            if (succeeded(result)) {
                const test::RgbImage image = decoded(output);
                EXPECT_EQ(std::max(image.width, image.height), box);
            } else {
                EXPECT_TRUE(result == hr::badImage || result == hr::badHeader) << hresultName(result);
                EXPECT_FALSE(fs::exists(output));
            }
        }
    }
}

TEST_F(ProcessImageFileTest, AJpegWhoseHeaderCannotBeReadIsABadHeaderAndWritesNothing) {
    // (What every backend answers for other sources that are no photos: tests/imaging_contract.)
    const std::string header = test::testJpeg(64, 64).substr(0, 200);
    for (const auto& [name, content] : std::vector<std::pair<const char*, std::string>>{
             {"JPEG start only", std::string("\xFF\xD8\xFF", 3)}, {"JPEG header cut short", header}}) {
        SCOPED_TRACE(name);
        const fs::path source = out / "source.jpg";
        writeFile(source, content);
        const fs::path output = out / "result" / "output.jpg";
        EXPECT_EQ(ProcessImageFile(source, output, 400, 75), hr::badHeader);
        EXPECT_FALSE(fs::exists(output));
    }
}

TEST_F(ProcessImageFileTest, ATruncatedPhotoStillGivesItsPicture) {
    const std::string full = test::testJpeg(800, 600);
    const fs::path source = out / "truncated.jpg";
    writeFile(source, full.substr(0, full.size() / 2));
    const fs::path output = out / "output.jpg";
    ASSERT_EQ(ProcessImageFile(source, output, 400, 75), hr::ok);
    const test::RgbImage image = decoded(output);
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 300);
}

TEST_F(ProcessImageFileTest, GrayAndCmykPhotosComeOutInColourJpeg) {
    const std::vector<std::uint8_t> rgb = test::testPicture(320, 240);
    std::vector<std::uint8_t> gray(320 * 240);
    std::vector<std::uint8_t> cmyk(320 * 240 * 4);
    for (std::size_t i = 0; i < gray.size(); ++i) {
        gray[i] = rgb[i * 3 + 1];
        // Adobe stores CMYK inverted: 255 is no ink. Pure green ink-wise: no magenta, full cyan and yellow.
        cmyk[i * 4 + 0] = 0;
        cmyk[i * 4 + 1] = 255;
        cmyk[i * 4 + 2] = 0;
        cmyk[i * 4 + 3] = 255;
    }
    const auto encode = [](const std::vector<std::uint8_t>& pixels, int format, int subsampling) {
        tjhandle handle = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, pixels.data(), 320, 0, 240, format, &jpeg, &size, subsampling, 95, 0);
        std::string bytes(reinterpret_cast<const char*>(jpeg), size);
        tjFree(jpeg);
        tjDestroy(handle);
        return bytes;
    };
    writeFile(out / "gray.jpg", encode(gray, TJPF_GRAY, TJSAMP_GRAY));
    writeFile(out / "cmyk.jpg", encode(cmyk, TJPF_CMYK, TJSAMP_444));
    ASSERT_EQ(ProcessImageFile(out / "gray.jpg", out / "gray_out.jpg", 160, 90), hr::ok);
    ASSERT_EQ(ProcessImageFile(out / "cmyk.jpg", out / "cmyk_out.jpg", 160, 90), hr::ok);
    const test::RgbImage grayOut = decoded(out / "gray_out.jpg");
    EXPECT_EQ(grayOut.width, 160);
    const test::RgbImage cmykOut = decoded(out / "cmyk_out.jpg");
    ASSERT_EQ(cmykOut.width, 160);
    const std::uint8_t* centre = cmykOut.at(80, 60);
    EXPECT_LT(centre[0], 40);   // red
    EXPECT_GT(centre[1], 215);  // green
    EXPECT_LT(centre[2], 40);   // blue
}

}  // namespace
}  // namespace pixmill
