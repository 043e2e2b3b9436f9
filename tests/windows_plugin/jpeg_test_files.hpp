/*
 * Makes and reads back small JPEG files through the TurboJPEG API. Encoding starts from the pixels
 * of testPicture, and an EXIF block or other segments can be spliced into the finished bytes;
 * decoding turns a file into an RgbImage whose size and pixels a test can compare.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "tests/support/temp_dir.hpp"
#include "tests/support/test_pictures.hpp"

namespace pixmill::test {

// JPEG files of the test picture written and read with TurboJPEG, for the libjpeg-turbo tests.

inline std::string encodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height, int quality = 90,
                              int subsampling = TJSAMP_420) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows packed without padding (width * 3 bytes). The null jpeg pointer lets
    // TurboJPEG allocate the output, which is why tjFree has to release it.
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, subsampling, quality, 0);
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

// A JPEG of the test picture, with an EXIF block when one is given (placed right after the start marker).
inline std::string testJpeg(int width, int height, const std::string& exif = {},
                            int subsampling = TJSAMP_420) {
    std::string jpeg = encodeJpeg(testPicture(width, height), width, height, 90, subsampling);
    // The start marker FF D8 takes two bytes, so offset 2 is the first place for a segment. An
    // empty exif leaves the file as encoded.
    jpeg.insert(2, exif);
    return jpeg;
}

// Gives nullopt when the header or the pixels cannot be decoded; the handle is released either
// way.
inline std::optional<RgbImage> decodeJpegFile(const std::filesystem::path& path) {
    const std::string bytes = quorvel::test::readFile(path);
    tjhandle handle = tjInitDecompress();
    RgbImage image;
    int subsampling = 0;
    int colourspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bool ok = tjDecompressHeader3(handle, data, bytes.size(), &image.width, &image.height, &subsampling,
                                  &colourspace) == 0;
    if (ok) {
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        ok = tjDecompress2(handle, data, bytes.size(), image.rgb.data(), image.width, 0, image.height,
                           TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return ok ? std::optional<RgbImage>(std::move(image)) : std::nullopt;
}

}  // namespace pixmill::test
