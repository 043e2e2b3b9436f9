#pragma once

// Test pictures and EXIF blocks, the same for every imaging backend (no codec here).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace pixmill::test {

// Pixels of a decoded JPEG, RGB.
struct RgbImage {
    int width{0};
    int height{0};
    std::vector<std::uint8_t> rgb;

    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// A smooth test picture with a marker in one corner, so that turns and mirrors show: red grows to the
// right, green downwards, and the top-left 1/8 is white.
inline std::vector<std::uint8_t> testPicture(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const bool marker = x < width / 8 && y < height / 8;
            p[0] = marker ? 255 : static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = marker ? 255 : static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = marker ? 255 : 64;
        }
    }
    return rgb;
}

// An EXIF block (APP1) with IFD0 holding the maker text and the orientation, as cameras write them. A
// missing value leaves its tag out; orientationType 3 is SHORT (as it should be), 4 LONG.
inline std::string exifSegment(std::optional<std::string> maker, std::optional<std::uint16_t> orientation,
                               std::uint16_t orientationType = 3) {
    std::string tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto u16 = [](std::string& out, std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    const std::uint16_t entries = static_cast<std::uint16_t>((maker ? 1 : 0) + (orientation ? 1 : 0));
    u16(tiff, entries);
    const std::uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    std::string data;
    if (maker) {
        const std::string text = *maker + '\0';
        u16(tiff, 271);
        u16(tiff, 2);
        u32(tiff, static_cast<std::uint32_t>(text.size()));
        if (text.size() <= 4) {
            std::string inline_ = text;
            inline_.resize(4, '\0');
            tiff += inline_;
        } else {
            u32(tiff, dataOffset + static_cast<std::uint32_t>(data.size()));
            data += text;
        }
    }
    if (orientation) {
        u16(tiff, 274);
        u16(tiff, orientationType);
        u32(tiff, 1);
        if (orientationType == 3) {
            u16(tiff, *orientation);
            u16(tiff, 0);
        } else {
            u32(tiff, *orientation);
        }
    }
    u32(tiff, 0);  // no next directory
    tiff += data;
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    return std::string{static_cast<char>(0xFF), static_cast<char>(0xE1), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

// Mean absolute difference of two images of the same size (0 to 255).
inline double meanDifference(const RgbImage& a, const RgbImage& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        sum += std::abs(static_cast<int>(a.rgb[i]) - static_cast<int>(b.rgb[i]));
    }
    return sum / static_cast<double>(a.rgb.size());
}

// Where the white top-left marker of the test picture ends up in an image.
enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

inline Corner markerCorner(const RgbImage& image) {
    const auto whiteAt = [&](int x, int y) {
        const std::uint8_t* p = image.at(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    if (whiteAt(2, 2)) {
        return Corner::topLeft;
    }
    if (whiteAt(image.width - 3, 2)) {
        return Corner::topRight;
    }
    return whiteAt(2, image.height - 3) ? Corner::bottomLeft : Corner::bottomRight;
}

}  // namespace pixmill::test
