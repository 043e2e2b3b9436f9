#include "src/features/image_processing/data/utils/image_processing_exif_helper.hpp"

#include "src/core/util/text.hpp"

namespace quorvel {

int ImageProcessingExifHelper::getRotationToApply(const std::filesystem::path& file) const noexcept {
    try {
        return getRotationToApply(ExifReader::readFromFile(file));
    } catch (...) {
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
        const std::string maker = toLowerAscii(trimAscii(*make));
        if (maker.find("canon") == std::string::npos && maker.find("nikon") == std::string::npos) {
            return 0;
        }
        const ExifTag* orientationTag = _findFirstExistingTag(
            tags, {"Image Orientation", "Orientation", "IFD0 Orientation", "IFD1 Orientation"});
        if (orientationTag == nullptr) {
            return 0;
        }
        // The clockwise turn that makes the stored image upright; the decoder has made it already, so the
        // photo is turned by the rest of the full circle, back to its stored layout.
        int uprightTurn = 0;
        switch (_extractOrientationValue(*orientationTag).value_or(0)) {
            case 3:
                uprightTurn = 180;
                break;
            case 6:
                uprightTurn = 90;
                break;
            case 8:
                uprightTurn = 270;
                break;
            default:
                return 0;
        }
        return (360 - uprightTurn) % 360;
    } catch (...) {
        return 0;
    }
}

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
