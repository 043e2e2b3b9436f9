#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "windows_plugin/hresult.hpp"
#include "windows_plugin/imaging/decoder.hpp"
#include "windows_plugin/imaging/transforms.hpp"

namespace pixmill {

// Decodes a photo, turns it by its EXIF orientation (not for Canon and Nikon cameras), shrinks it so
// that its longest side is at most maxDimension (never enlarges) and writes it as a JPEG of the given
// quality (clamped to 1..100) without metadata. The output is written under a temporary name and renamed
// into place, so the output path only ever holds a complete file. Its extension plays no part.
//
// Returns hr::ok, or the first failing step's HRESULT (the decoder's for a missing or unreadable source,
// with nothing written), or hr::fail when the output folder cannot be made. Runs on the caller's thread
// and shares nothing with other calls.
HRESULT ProcessImageFile(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath,
                         std::int32_t maxDimension, std::int32_t jpegQuality) noexcept;

// The steps' rules, for tests and for the command-line tool.

// The turn of a decoded frame: none when the maker text (lowercased, at least 5 characters) contains
// "canon" or "nikon"; otherwise orientation 3, 6 and 8 turn 180, 90 and 270 degrees clockwise; any other
// value (mirrored ones included), a missing tag or unreadable metadata: none.
std::optional<imaging::BitmapTransform> orientationTransform(imaging::IBitmapFrameDecode& frame);

struct ScaledSize {
    std::uint32_t width;
    std::uint32_t height;
    imaging::InterpolationMode mode;
};

// The output size when the longest side exceeds maxDimension (each side rounded half away from zero, at
// least 1; linear when the result is less than half the size, cubic otherwise); none when nothing is
// scaled.
std::optional<ScaledSize> scaledSize(std::uint32_t width, std::uint32_t height, std::int32_t maxDimension);

// The folder part of an output path: up to its last "/" or "\"; empty when there is none.
std::string outputFolderOf(const std::string& outputPath);

}  // namespace pixmill
