#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "src/core/exif/exif_reader.hpp"

namespace quorvel {

// Decides how far the in-process resizer turns a photo after decoding. The decoder shows every photo
// upright; Canon and Nikon photos are turned back to their stored layout, which is what the native
// resizer produces for them too. No state.
class ImageProcessingExifHelper {
  public:
    // Clockwise degrees to turn the decoded photo: 180 for orientation 3, 270 for 6, 90 for 8 when the
    // maker is Canon or Nikon; 0 otherwise, and 0 on any error (no file, unreadable EXIF). Never throws.
    [[nodiscard]] int getRotationToApply(const std::filesystem::path& file) const noexcept;
    // The same rule on tags already read.
    [[nodiscard]] static int getRotationToApply(const ExifTags& tags) noexcept;

  private:
    static const ExifTag* _findFirstExistingTag(const ExifTags& tags,
                                                std::initializer_list<std::string_view> keys);
    // The tag's printable text, when there is a tag and its text is not empty.
    static std::optional<std::string> _extractPrintable(const ExifTag* tag);
    // The tag's first value, when it has integer values.
    static std::optional<std::int64_t> _extractOrientationValue(const ExifTag& tag);
};

}  // namespace quorvel
