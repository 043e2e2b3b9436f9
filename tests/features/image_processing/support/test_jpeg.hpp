/*
 * Builds small JPEG photos with a known colour in each quadrant and reads such pictures back, so a
 * test can tell how an image was turned. On the way out, pixels are drawn, encoded and then given
 * EXIF tags, which testPhoto does in one call. On the way back, a decoded picture is reduced to
 * its four quadrant colours, ready to compare with storedLayout or uprightLayout. The orientation
 * is written as a tag only: the pixels of a generated photo stay in the stored layout whatever it
 * says.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

// Test photos made in code: pixels encoded with TurboJPEG, EXIF written with exiv2.
namespace quorvel::test {

struct Rgb {
    int red;
    int green;
    int blue;
};

// The four quadrant colours of a test picture, far apart so JPEG loss never mixes them up.
enum class Quadrant { red, green, blue, white };

inline Rgb colourOf(Quadrant quadrant) {
    switch (quadrant) {
        case Quadrant::red:
            return {230, 20, 20};
        case Quadrant::green:
            return {20, 230, 20};
        case Quadrant::blue:
            return {20, 20, 230};
        case Quadrant::white:
            return {240, 240, 240};
    }
    return {0, 0, 0};
}

// The arrangement of quadrants as seen: top-left, top-right, bottom-left, bottom-right.
using QuadrantLayout = std::array<Quadrant, 4>;

// What every test picture holds as stored: red top-left, green top-right, blue bottom-left, white
// bottom-right.
inline constexpr QuadrantLayout storedLayout{Quadrant::red, Quadrant::green, Quadrant::blue, Quadrant::white};

// Rows follow each other without padding, three bytes per pixel, so rgb holds width * height * 3
// bytes.
struct Pixels {
    int width{0};
    int height{0};
    std::vector<std::uint8_t> rgb;

    [[nodiscard]] Rgb at(int x, int y) const {
        // With width 32, the pixel at (5, 2) starts at (2 * 32 + 5) * 3 = 207. x and y must lie
        // inside the picture.
        const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    }
};

inline Pixels quadrantPicture(int width, int height) {
    Pixels pixels{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Row half plus column half gives the index into the layout: in a 32 x 16 picture,
            // (20, 3) gives 0 + 1, green. With an odd size the middle row or column goes to the
            // bottom or right half.
            const int index = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            const Rgb colour = colourOf(storedLayout[static_cast<std::size_t>(index)]);
            const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
            pixels.rgb[offset] = static_cast<std::uint8_t>(colour.red);
            pixels.rgb[offset + 1] = static_cast<std::uint8_t>(colour.green);
            pixels.rgb[offset + 2] = static_cast<std::uint8_t>(colour.blue);
        }
    }
    return pixels;
}

inline std::string encodeJpeg(const Pixels& pixels, int quality = 90) {
    tjhandle handle = tjInitCompress();
    // Starting from null lets TurboJPEG allocate the buffer itself, which is why tjFree has to
    // release it.
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // The 0 after the width is the pitch and means tightly packed rows, matching Pixels. Colour is
    // stored at half resolution both ways (4:2:0).
    const int status = tjCompress2(handle, pixels.rgb.data(), pixels.width, 0, pixels.height, TJPF_RGB,
                                   &output, &size, TJSAMP_420, quality, 0);
    // The bytes are copied before the buffer is freed, and the throw waits until buffer and handle
    // are both released.
    std::string jpeg = status == 0 ? std::string(reinterpret_cast<const char*>(output), size) : std::string();
    tjFree(output);
    tjDestroy(handle);
    if (status != 0) {
        throw std::runtime_error("test JPEG could not be encoded");
    }
    return jpeg;
}

inline Pixels decodeJpeg(std::string_view jpeg) {
    tjhandle handle = tjInitDecompress();
    const auto* data = reinterpret_cast<const unsigned char*>(jpeg.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    Pixels pixels;
    // The header is read first because its dimensions decide how large the pixel buffer must be.
    if (tjDecompressHeader3(handle, data, jpeg.size(), &width, &height, &subsampling, &colourspace) == 0) {
        pixels = {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
        if (tjDecompress2(handle, data, jpeg.size(), pixels.rgb.data(), width, 0, height, TJPF_RGB, 0) != 0) {
            // Back to width 0, which is how the check below recognises a failure in either step.
            pixels = {};
        }
    }
    tjDestroy(handle);
    if (pixels.width == 0) {
        throw std::runtime_error("test JPEG could not be decoded");
    }
    return pixels;
}

inline Quadrant nearestQuadrant(Rgb colour) {
    Quadrant best = Quadrant::red;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first colour is always
    // taken. On a tie the earlier one stays.
    int bestDistance = 1 << 30;
    for (const Quadrant quadrant : {Quadrant::red, Quadrant::green, Quadrant::blue, Quadrant::white}) {
        const Rgb reference = colourOf(quadrant);
        const int distance = (colour.red - reference.red) * (colour.red - reference.red) +
                             (colour.green - reference.green) * (colour.green - reference.green) +
                             (colour.blue - reference.blue) * (colour.blue - reference.blue);
        if (distance < bestDistance) {
            best = quadrant;
            bestDistance = distance;
        }
    }
    return best;
}

// The colours at the centres of the four quadrants of a decoded picture.
inline QuadrantLayout layoutOf(const Pixels& pixels) {
    // Quarter points keep the samples away from the borders between colours, where JPEG loss blurs
    // them: a 32 x 16 picture is read at x 8 and 24, y 4 and 12.
    const int left = pixels.width / 4;
    const int right = pixels.width * 3 / 4;
    const int top = pixels.height / 4;
    const int bottom = pixels.height * 3 / 4;
    return {nearestQuadrant(pixels.at(left, top)), nearestQuadrant(pixels.at(right, top)),
            nearestQuadrant(pixels.at(left, bottom)), nearestQuadrant(pixels.at(right, bottom))};
}

// storedLayout as shown for each EXIF orientation (index 1 to 8).
inline QuadrantLayout uprightLayout(int orientation) {
    using enum Quadrant;
    // Orientation 6 is shown turned 90 clockwise: the stored bottom-left blue moves to the top
    // left and the top-left red to the top right. Orientations 5 to 8 also swap width and height.
    // 1 and values outside the range give the stored layout.
    switch (orientation) {
        case 2:
            return {green, red, white, blue};
        case 3:
            return {white, blue, green, red};
        case 4:
            return {blue, white, red, green};
        case 5:
            return {red, blue, green, white};
        case 6:
            return {blue, red, white, green};
        case 7:
            return {white, green, blue, red};
        case 8:
            return {green, white, red, blue};
        default:
            return storedLayout;
    }
}

// A field left empty writes no tag at all. The defaults let a caller name just the fields it
// needs.
struct ExifFields {
    std::optional<std::string> make{};
    std::optional<int> orientation{};
    std::optional<std::string> dateTimeOriginal{};
    bool withThumbnail{false};
};

// The JPEG with an EXIF segment holding the given fields (and a model name, so some tag is always there).
inline std::string withExif(const std::string& jpeg, const ExifFields& fields) {
    // The level applies to the whole process, so exiv2 messages stay silent after the first call.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                           static_cast<long>(jpeg.size()));
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "Test Camera";
    if (fields.make) {
        exif["Exif.Image.Make"] = *fields.make;
    }
    if (fields.orientation) {
        // The 16-bit type makes exiv2 store a SHORT, the type EXIF defines for this tag; a plain
        // int would be stored as a LONG.
        exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*fields.orientation);
    }
    if (fields.dateTimeOriginal) {
        exif["Exif.Photo.DateTimeOriginal"] = *fields.dateTimeOriginal;
    }
    if (fields.withThumbnail) {
        const std::string thumbnail = encodeJpeg(quadrantPicture(16, 16));
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.data()),
                                                static_cast<long>(thumbnail.size()));
        // Kept at 1 whatever the main orientation is, so a photo can carry 6 for the picture and 1
        // for its thumbnail, and a reader that mixes them up shows a different result.
        exif["Exif.Thumbnail.Orientation"] = static_cast<std::uint16_t>(1);
    }
    image->setExifData(exif);
    // The new segment reaches the in-memory file only here, so the bytes must be read back
    // afterwards.
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Opening puts the read position at the start, so the read below covers the whole file.
    io.open();
    const Exiv2::DataBuf data = io.read(io.size());
    io.close();
    // Copies the bytes into the returned string before data releases its buffer.
    return {reinterpret_cast<const char*>(data.pData_), static_cast<std::size_t>(data.size_)};
}

inline std::string testPhoto(int width, int height, const ExifFields& fields = {}) {
    return withExif(encodeJpeg(quadrantPicture(width, height)), fields);
}

}  // namespace quorvel::test
