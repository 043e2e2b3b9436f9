#include "windows_plugin/imaging/turbo/exif_metadata_reader.hpp"

#include <charconv>
#include <cstring>
#include <string>

namespace pixmill::imaging {

namespace {

std::uint16_t bigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Numbers of the TIFF block in its byte order.
class TiffReader {
  public:
    explicit TiffReader(std::span<const std::uint8_t> tiff) : _tiff(tiff) {}

    // False when the header is not a TIFF header.
    bool readHeader() {
        if (_tiff.size() < 8) {
            return false;
        }
        if (_tiff[0] == 'I' && _tiff[1] == 'I') {
            _littleEndian = true;
        } else if (_tiff[0] == 'M' && _tiff[1] == 'M') {
            _littleEndian = false;
        } else {
            return false;
        }
        return u16(2) == 42;
    }

    [[nodiscard]] bool has(std::uint64_t offset, std::uint64_t size) const {
        return offset <= _tiff.size() && size <= _tiff.size() - offset;
    }
    [[nodiscard]] std::uint16_t u16(std::size_t offset) const {
        const std::uint8_t* b = _tiff.data() + offset;
        return static_cast<std::uint16_t>(_littleEndian ? b[0] | (b[1] << 8) : (b[0] << 8) | b[1]);
    }
    [[nodiscard]] std::uint32_t u32(std::size_t offset) const {
        const std::uint8_t* b = _tiff.data() + offset;
        return _littleEndian ? static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) |
                                   (std::uint32_t{b[3]} << 24)
                             : (std::uint32_t{b[0]} << 24) |
                                   static_cast<std::uint32_t>((b[1] << 16) | (b[2] << 8) | b[3]);
    }
    [[nodiscard]] std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t size) const {
        return _tiff.subspan(offset, size);
    }

  private:
    std::span<const std::uint8_t> _tiff;
    bool _littleEndian{true};
};

std::size_t typeSize(std::uint16_t type) {
    switch (type) {
        case 1:  // BYTE
        case 2:  // ASCII
        case 6:  // SBYTE
        case 7:  // UNDEFINED
            return 1;
        case 3:  // SHORT
        case 8:  // SSHORT
            return 2;
        case 4:   // LONG
        case 9:   // SLONG
        case 11:  // FLOAT
            return 4;
        case 5:   // RATIONAL
        case 10:  // SRATIONAL
        case 12:  // DOUBLE
            return 8;
        default:
            return 0;
    }
}

// "/app1/ifd/{ushort=N}" gives N.
std::optional<std::uint16_t> ifd0TagOfQuery(std::string_view query) {
    constexpr std::string_view prefix = "/app1/ifd/{ushort=";
    if (!query.starts_with(prefix) || !query.ends_with('}')) {
        return std::nullopt;
    }
    const std::string_view digits = query.substr(prefix.size(), query.size() - prefix.size() - 1);
    std::uint16_t tag = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return tag;
}

}  // namespace

ExifSearch searchExifTiff(std::span<const std::uint8_t> head, std::span<const std::uint8_t>& tiff) {
    if (head.size() < 2) {
        return ExifSearch::beyondEnd;
    }
    if (head[0] != 0xFF || head[1] != 0xD8) {
        return ExifSearch::absent;
    }
    std::size_t position = 2;
    while (position + 4 <= head.size()) {
        if (head[position] != 0xFF) {
            return ExifSearch::absent;  // not a marker: damaged header
        }
        const std::uint8_t marker = head[position + 1];
        if (marker == 0xFF) {
            ++position;  // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return ExifSearch::absent;  // image data or end: no EXIF block before them
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            position += 2;  // markers without a length
            continue;
        }
        const std::size_t length = bigEndian16(head.data() + position + 2);
        if (length < 2) {
            return ExifSearch::absent;
        }
        if (length > head.size() - position - 2) {
            return ExifSearch::beyondEnd;
        }
        constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && length >= 2 + sizeof exifHeader &&
            std::memcmp(head.data() + position + 4, exifHeader, sizeof exifHeader) == 0) {
            tiff = head.subspan(position + 4 + sizeof exifHeader, length - 2 - sizeof exifHeader);
            return ExifSearch::found;
        }
        position += 2 + length;
    }
    return ExifSearch::beyondEnd;
}

std::optional<std::span<const std::uint8_t>> findExifTiff(std::span<const std::uint8_t> jpeg) {
    std::span<const std::uint8_t> tiff;
    if (searchExifTiff(jpeg, tiff) == ExifSearch::found) {
        return tiff;
    }
    return std::nullopt;  // in a whole file, markers that run past its end are damage
}

HRESULT ExifMetadataReader::getMetadataByName(std::string_view query, PropVariant& value) {
    const auto tag = ifd0TagOfQuery(query);
    if (!tag) {
        return hr::propertyNotFound;
    }
    return readIfd0Tag(_tiff, *tag, value);
}

HRESULT ExifMetadataReader::readIfd0Tag(std::span<const std::uint8_t> tiff, std::uint16_t tag,
                                        PropVariant& value) {
    TiffReader reader(tiff);
    if (!reader.readHeader() || !reader.has(4, 4)) {
        return hr::propertyNotFound;
    }
    const std::uint32_t directory = reader.u32(4);
    if (!reader.has(directory, 2)) {
        return hr::propertyNotFound;
    }
    const std::uint16_t entries = reader.u16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = std::uint64_t{directory} + 2 + std::uint64_t{i} * 12;
        if (!reader.has(entry, 12)) {
            return hr::propertyNotFound;
        }
        if (reader.u16(entry) != tag) {
            continue;
        }
        const std::uint16_t type = reader.u16(entry + 2);
        const std::uint32_t count = reader.u32(entry + 4);
        const std::size_t size = typeSize(type);
        if (size == 0 || count == 0) {
            return hr::propertyNotFound;
        }
        const std::uint64_t total = std::uint64_t{count} * size;
        const std::uint64_t offset = total <= 4 ? entry + 8 : reader.u32(entry + 8);
        if (!reader.has(offset, total)) {
            return hr::propertyNotFound;
        }
        if (type == 2) {
            const auto text = reader.bytes(offset, total);
            std::string string(text.begin(), text.end());
            string.resize(std::strlen(string.c_str()));  // up to the first NUL
            value = std::move(string);
        } else if (count == 1 && type == 3) {
            value = reader.u16(offset);
        } else if (count == 1 && type == 4) {
            value = reader.u32(offset);
        } else if (count == 1 && type == 1) {
            value = tiff[offset];
        } else {
            const auto raw = reader.bytes(offset, total);
            value = std::vector<std::uint8_t>(raw.begin(), raw.end());
        }
        return hr::ok;
    }
    return hr::propertyNotFound;
}

}  // namespace pixmill::imaging
