#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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
// The output's folder is made when missing, but only that level: when the folder above it is missing too
// (a patient folder renamed or deleted meanwhile), nothing is made or written and the result is
// hr::pathNotFound.
//
// Returns hr::ok, or the first failing step's HRESULT (the decoder's for a missing or unreadable source,
// with nothing written; hr::accessDenied for a source that is not a file, such as a pipe), hr::pathNotFound
// as above, or hr::fail when the output folder cannot be made otherwise. Runs on the caller's thread and
// shares nothing with other calls.
HRESULT ProcessImageFile(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath,
                         std::int32_t maxDimension, std::int32_t jpegQuality) noexcept;

// One output of ProcessImageOutputs.
struct ImageOutput {
    std::filesystem::path outputPath;
    std::int32_t maxDimension{1920};
    std::int32_t jpegQuality{90};
};

// Several outputs of one photo (its thumbnail and preview) from one decode: the photo is decoded and turned
// once, for the largest output (at the reduced DCT scale that output allows), and its pixels are kept;
// every output is then made from them. Each output is the file ProcessImageFile would write for it (size,
// turn, quality, no metadata, temporary file renamed into place, output folder rule), written largest
// first. The first failure ends the call with its code, as ProcessImageFile would return it; outputs
// written before it stay. No outputs: hr::invalidArgument.
HRESULT ProcessImageOutputs(const std::filesystem::path& sourcePath,
                            std::span<const ImageOutput> outputs) noexcept;

// The steps' rules, for tests and for the command-line tool.

// The turn that shows a photo upright, from its EXIF maker text and orientation as the metadata reader
// gives them (empty when a query failed): none when the maker is narrow text that, lowercased and at least
// 5 characters long, contains "canon" or "nikon"; otherwise an orientation that is an unsigned 16-bit
// value 3, 6 or 8 turns 180, 90 or 270 degrees clockwise; anything else (mirrored orientations included):
// none. The one rule for every imaging backend.
std::optional<imaging::BitmapTransform> orientationTransform(const imaging::PropVariant& maker,
                                                             const imaging::PropVariant& orientation);

// The same for a decoded frame, read through its metadata query reader (none when it has no reader).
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
std::filesystem::path outputFolderOf(const std::filesystem::path& outputPath);

}  // namespace pixmill
