/*
 * Works out the clockwise turn for a decoded photo from its maker and orientation. The path
 * overload reads the tags and hands them to the tag overload, which looks at the orientation only
 * once the maker has proved to be Canon or Nikon. Missing data or an exception ends in 0, meaning
 * no turn.
 */
#include "src/features/image_processing/data/utils/image_processing_exif_helper.hpp"

#include "imaging_basics/orientation_rule.hpp"

namespace quorvel {

int ImageProcessingExifHelper::getRotationToApply(const std::filesystem::path& file) const noexcept {
    try {
        return getRotationToApply(ExifReader::readFromFile(file));
    } catch (...) {
        // An exception leaving a noexcept function would end the program, so a failed read becomes
        // no turn.
        return 0;
    }
}

int ImageProcessingExifHelper::getRotationToApply(const ExifTags& tags) noexcept {
    try {
        const std::optional<std::string> make =
            _extractPrintable(_findFirstExistingTag(tags, {"Image Make", "Make"}));
        if (!make) {
            return 0;
        }
        if (!imaging_basics::isCanonOrNikon(*make)) {
            return 0;
        }
        const ExifTag* orientationTag = _findFirstExistingTag(
            tags, {"Image Orientation", "Orientation", "IFD0 Orientation", "IFD1 Orientation"});
        if (orientationTag == nullptr) {
            return 0;
        }
        // The clockwise turn that makes the stored image upright; the decoder has made it already, so the
        // photo is turned by the rest of the full circle, back to its stored layout.
        const int uprightTurn =
            imaging_basics::uprightTurnDegrees(_extractOrientationValue(*orientationTag).value_or(0));
        // An upright turn of 90 gives 270; a turn of 0 gives 360, which the remainder brings back
        // to 0.
        return (360 - uprightTurn) % 360;
    } catch (...) {
        return 0;
    }
}

// The first key present wins, even if its tag holds no usable value. The pointer aims into tags
// and must not outlive it.
const ExifTag* ImageProcessingExifHelper::_findFirstExistingTag(
    const ExifTags& tags, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        if (const auto tag = tags.find(key); tag != tags.end()) {
            return &tag->second;
        }
    }
    return nullptr;
}

std::optional<std::string> ImageProcessingExifHelper::_extractPrintable(const ExifTag* tag) {
    if (tag == nullptr || tag->printable.empty()) {
        return std::nullopt;
    }
    return tag->printable;
}

std::optional<std::int64_t> ImageProcessingExifHelper::_extractOrientationValue(const ExifTag& tag) {
    if (tag.values.empty()) {
        return std::nullopt;
    }
    return tag.values.front();
}

}  // namespace quorvel
