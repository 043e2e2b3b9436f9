#include "src/core/exif/exif_reader.hpp"

#include <exiv2/tags.hpp>
#include <exiv2/value.hpp>

#include "src/core/exif/exif_metadata.hpp"

namespace quorvel {

namespace {

// Our directory names for the library's group names of the standard directories.
std::string directoryName(const std::string& group) {
    if (group == "Image") {
        return "Image";
    }
    if (group == "Photo") {
        return "EXIF";
    }
    if (group == "Thumbnail") {
        return "Thumbnail";
    }
    if (group == "GPSInfo") {
        return "GPS";
    }
    if (group == "Iop") {
        return "Interoperability";
    }
    if (Exiv2::ExifTags::isMakerGroup(group)) {
        return "MakerNote";
    }
    return group;
}

bool isUnnamed(const std::string& tagName) {
    return tagName.starts_with("0x");
}

// The library names a tag only within its own group's table, so DateTime (0x0132) found in the Exif
// directory comes as "0x0132": name it from the IFD0 or the Exif table instead.
std::string tagName(const Exiv2::Exifdatum& datum) {
    std::string name = datum.tagName();
    if (!isUnnamed(name)) {
        return name;
    }
    for (const char* group : {"Image", "Photo"}) {
        std::string other = Exiv2::ExifKey(datum.tag(), group).tagName();
        if (!isUnnamed(other)) {
            return other;
        }
    }
    return name;
}

bool isIntegerType(Exiv2::TypeId type) {
    switch (type) {
        case Exiv2::unsignedByte:
        case Exiv2::unsignedShort:
        case Exiv2::unsignedLong:
        case Exiv2::signedByte:
        case Exiv2::signedShort:
        case Exiv2::signedLong:
        case Exiv2::tiffIfd:
        case Exiv2::unsignedLongLong:
        case Exiv2::signedLongLong:
        case Exiv2::tiffIfd8:
            return true;
        default:
            return false;
    }
}

ExifTag toTag(const Exiv2::Value& value) {
    ExifTag tag;
    tag.printable = value.toString();
    if (value.typeId() == Exiv2::asciiString) {
        tag.printable.resize(std::min(tag.printable.size(), tag.printable.find('\0')));
    }
    if (isIntegerType(value.typeId())) {
        const long count = value.count();
        tag.values.reserve(static_cast<std::size_t>(count));
        for (long index = 0; index < count; ++index) {
            tag.values.push_back(static_cast<std::int64_t>(value.toLong(index)));
        }
    }
    return tag;
}

ExifTags toTags(const Exiv2::ExifData& exifData) {
    ExifTags tags;
    for (const Exiv2::Exifdatum& datum : exifData) {
        try {
            std::string key = directoryName(datum.groupName()) + " " + tagName(datum);
            if (!tags.contains(key)) {
                tags.emplace(std::move(key), toTag(datum.value()));
            }
        } catch (...) {
            // a tag that cannot be read is left out; the others stay
        }
    }
    return tags;
}

}  // namespace

ExifTags ExifReader::readFromBytes(std::string_view bytes) noexcept {
    try {
        return toTags(ExifMetadata::readFromBytes(bytes));
    } catch (...) {
        return {};
    }
}

ExifTags ExifReader::readFromFile(const std::filesystem::path& path) noexcept {
    try {
        return toTags(ExifMetadata::readFromFile(path));
    } catch (...) {
        return {};
    }
}

}  // namespace quorvel
