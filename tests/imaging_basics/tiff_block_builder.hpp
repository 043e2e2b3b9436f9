#pragma once

// EXIF blocks made in code, entry by entry, in either byte order, and the smallest JPEG byte strings that
// carry them (no codec: the EXIF code walks the markers only).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace imaging_basics::test {

// One directory entry: its values as numbers of `width` bytes each (written in the block's byte order),
// or as raw bytes (ASCII, UNDEFINED).
struct Field {
    std::uint16_t tag{0};
    std::uint16_t type{0};
    std::uint32_t count{0};
    std::vector<std::uint64_t> numbers;
    unsigned width{0};
    std::string raw;
};

inline Field asciiField(std::uint16_t tag, const std::string& text) {
    return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), {}, 0, text + '\0'};
}
inline Field rawField(std::uint16_t tag, std::uint16_t type, const std::string& bytes) {
    return {tag, type, static_cast<std::uint32_t>(bytes.size()), {}, 0, bytes};
}
inline Field numberField(std::uint16_t tag, std::uint16_t type, unsigned width,
                         std::vector<std::uint64_t> values, unsigned valuesPerCount = 1) {
    const auto count = static_cast<std::uint32_t>(values.size() / valuesPerCount);
    return {tag, type, count, std::move(values), width, {}};
}
inline Field shortField(std::uint16_t tag, std::vector<std::uint64_t> values) {
    return numberField(tag, 3, 2, std::move(values));
}

struct TiffLayout {
    bool littleEndian{true};
    std::vector<Field> image;      // IFD0
    std::vector<Field> exif;       // the Exif directory (IFD0 gets its pointer, tag 0x8769, when not empty)
    std::vector<Field> thumbnail;  // IFD1 (linked from IFD0 when not empty)
};

class TiffWriter {
  public:
    explicit TiffWriter(bool littleEndian) : _little(littleEndian) {}

    void number(std::string& out, std::uint64_t value, unsigned width) const {
        for (unsigned index = 0; index < width; ++index) {
            const unsigned shift = 8 * (_little ? index : width - 1 - index);
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }

    // A directory at `offset` of the block, its out-of-line values right after it; next: the link.
    [[nodiscard]] std::string directory(const std::vector<Field>& fields, std::uint32_t offset,
                                        std::uint32_t next) const {
        std::string entries;
        std::string data;
        const std::uint32_t dataStart = offset + 2 + 12 * static_cast<std::uint32_t>(fields.size()) + 4;
        for (const Field& field : fields) {
            std::string value = field.raw;
            for (const std::uint64_t n : field.numbers) {
                number(value, n, field.width);
            }
            number(entries, field.tag, 2);
            number(entries, field.type, 2);
            number(entries, field.count, 4);
            if (value.size() <= 4) {
                value.resize(4, '\0');
                entries += value;
            } else {
                number(entries, dataStart + data.size(), 4);
                data += value;
                if (data.size() % 2 != 0) {
                    data.push_back('\0');
                }
            }
        }
        std::string out;
        number(out, fields.size(), 2);
        out += entries;
        number(out, next, 4);
        return out + data;
    }

  private:
    bool _little;
};

// The TIFF structure: header, IFD0, then the Exif directory, then IFD1.
inline std::string tiffBlock(const TiffLayout& layout) {
    const TiffWriter writer(layout.littleEndian);
    std::string out = layout.littleEndian ? std::string("II") : std::string("MM");
    writer.number(out, 42, 2);
    writer.number(out, 8, 4);
    std::vector<Field> image = layout.image;
    if (!layout.exif.empty()) {
        image.push_back(numberField(0x8769, 4, 4, {0}));  // set below
    }
    // Two passes: the sizes first, then the offsets.
    const auto size = [&](const std::vector<Field>& fields) {
        return writer.directory(fields, 0, 0).size();
    };
    const auto imageOffset = static_cast<std::uint32_t>(out.size());
    const auto exifOffset = static_cast<std::uint32_t>(imageOffset + size(image));
    const auto thumbnailOffset =
        static_cast<std::uint32_t>(exifOffset + (layout.exif.empty() ? 0 : size(layout.exif)));
    if (!layout.exif.empty()) {
        image.back().numbers = {exifOffset};
    }
    out += writer.directory(image, imageOffset, layout.thumbnail.empty() ? 0 : thumbnailOffset);
    if (!layout.exif.empty()) {
        out += writer.directory(layout.exif, exifOffset, 0);
    }
    if (!layout.thumbnail.empty()) {
        out += writer.directory(layout.thumbnail, thumbnailOffset, 0);
    }
    return out;
}

// An APP1 segment holding "Exif\0\0" and the TIFF structure.
inline std::string exifApp1(const std::string& tiff) {
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} +
           payload;
}

// The start marker, the given segments, then the start of the image data and the end marker.
inline std::string jpegWith(const std::string& segments) {
    return std::string("\xFF\xD8", 2) + segments + std::string("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8);
}

inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace imaging_basics::test
