/*
 * Parses the TIFF structure of an EXIF block and decodes its entries into integers or text. The
 * constructor checks the header and sets the byte order that later number reads depend on, then
 * reads IFD0, the Exif directory and IFD1 into one list. Entries are views into the block, so
 * values are decoded only on request, by the object that read them. The sizes from tiffTypeSize
 * drive both the bounds check while reading and the step from value to value while decoding.
 */
#include "imaging_basics/exif/exif_directories.hpp"

#include <algorithm>
#include <bit>
#include <charconv>

namespace imaging_basics {

namespace {

// The tag of IFD0 that points to the Exif directory.
constexpr std::uint16_t exifDirectoryTag = 0x8769;

// Tag (2 bytes), type (2), value count (4), then the value itself or its offset (4).
constexpr std::size_t entrySize = 12;

// Both types take four bytes per value, so a readable entry of either holds enough for the u32
// that follows the pointer. A single SHORT would hold only two.
bool isOffsetType(std::uint16_t type) {
    return type == tiff_type::longType || type == tiff_type::ifd;
}

template <typename Number>
void appendNumber(std::string& out, Number value) {
    // The longest 64-bit integer takes 20 characters. On an error nothing is appended, since the
    // end falls back to the start of the buffer.
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, error == std::errc() ? end : buffer);
}

// Floating-point values as a stream writes them by default (six significant digits), whatever the locale.
template <typename Number>
void appendFloat(std::string& out, Number value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, error == std::errc() ? end : buffer);
}

}  // namespace

// The 0 for an unknown type gives its entry a size of 0 in _readDirectory, which leaves it
// unreadable. The decoding loops rely on that: a step of 0 would never end.
std::size_t tiffTypeSize(std::uint16_t type) noexcept {
    switch (type) {
        case tiff_type::byte:
        case tiff_type::ascii:
        case tiff_type::signedByte:
        case tiff_type::undefined:
            return 1;
        case tiff_type::shortType:
        case tiff_type::signedShort:
            return 2;
        case tiff_type::longType:
        case tiff_type::signedLong:
        case tiff_type::floatType:
        case tiff_type::ifd:
            return 4;
        case tiff_type::rational:
        case tiff_type::signedRational:
        case tiff_type::doubleType:
            return 8;
        default:
            return 0;
    }
}

ExifDirectories::ExifDirectories(std::span<const std::uint8_t> tiff) : _tiff(tiff) {
    // Two bytes of order mark, two of the number 42 and four of IFD0's offset. Anything shorter
    // leaves the object without entries.
    if (_tiff.size() < 8) {
        return;
    }
    if (_tiff[0] == 'I' && _tiff[1] == 'I') {
        _littleEndian = true;
    } else if (_tiff[0] == 'M' && _tiff[1] == 'M') {
        _littleEndian = false;
    } else {
        return;
    }
    // The order mark must be handled first: 42 is stored as 2A 00 in a little-endian block and as
    // 00 2A in a big-endian one.
    if (u16(_tiff.data() + 2) != 42) {
        return;
    }
    const std::uint32_t thumbnail = _readDirectory(ExifDirectory::image, u32(_tiff.data() + 4));
    // The pointer leads into _entries, which the next read may reallocate. Its offset is taken
    // before that call, and the pointer must not be used after it.
    if (const ExifEntry* pointer = find(ExifDirectory::image, exifDirectoryTag);
        pointer != nullptr && pointer->readable() && isOffsetType(pointer->type)) {
        _readDirectory(ExifDirectory::exif, u32(pointer->data.data()));
    }
    // Read last, so the Exif directory wins if both links name the same offset: a second read of
    // an offset returns without adding entries.
    if (thumbnail != 0) {
        _readDirectory(ExifDirectory::thumbnail, thumbnail);
    }
}

std::uint32_t ExifDirectories::_readDirectory(ExifDirectory directory, std::uint32_t offset) {
    if (offset == 0 || !_has(offset, 2) ||
        std::find(_readOffsets.begin(), _readOffsets.end(), offset) != _readOffsets.end()) {
        return 0;
    }
    _readOffsets.push_back(offset);
    const std::uint16_t count = u16(_tiff.data() + offset);
    for (std::uint32_t index = 0; index < count; ++index) {
        // Computed in 64 bits, as an offset near the 32-bit limit would wrap round and pass the
        // bounds check. With offset 8, the entry at index 2 starts at 8 + 2 + 24 = 34.
        const std::uint64_t at = std::uint64_t{offset} + 2 + std::uint64_t{index} * entrySize;
        if (!_has(at, entrySize)) {
            return 0;  // the directory runs past the block: the entries before the cut stay
        }
        const std::uint8_t* field = _tiff.data() + at;
        ExifEntry entry{directory, u16(field), u16(field + 2), u32(field + 4), {}};
        const std::uint64_t size = std::uint64_t{entry.count} * tiffTypeSize(entry.type);
        // Values of up to four bytes lie in the entry's own last field; larger ones lie where that
        // field points. One SHORT (2 bytes) is inline, an ASCII text of count 20 is at an offset.
        const std::uint64_t valueOffset = size <= 4 ? at + 8 : u32(field + 8);
        if (size != 0 && _has(valueOffset, size)) {
            entry.data = _tiff.subspan(static_cast<std::size_t>(valueOffset), static_cast<std::size_t>(size));
        }
        // Added even when its value could not be reached, so find can return an entry with empty
        // data.
        _entries.push_back(entry);
    }
    // The link to the next directory follows the last entry. A link cut off by the end of the
    // block counts as none.
    const std::uint64_t next = std::uint64_t{offset} + 2 + std::uint64_t{count} * entrySize;
    return _has(next, 4) ? u32(_tiff.data() + next) : 0;
}

const ExifEntry* ExifDirectories::find(ExifDirectory directory, std::uint16_t tag) const noexcept {
    for (const ExifEntry& entry : _entries) {
        if (entry.directory == directory && entry.tag == tag) {
            return &entry;
        }
    }
    return nullptr;
}

std::uint16_t ExifDirectories::u16(const std::uint8_t* data) const noexcept {
    return static_cast<std::uint16_t>(_littleEndian ? data[0] | (data[1] << 8) : (data[0] << 8) | data[1]);
}

// Joins two 16-bit halves, low half first. The big-endian bytes 00 01 00 02 give first = 2 and
// second = 1, hence 0x00010002.
std::uint32_t ExifDirectories::u32(const std::uint8_t* data) const noexcept {
    const std::uint32_t first = _littleEndian ? u16(data) : u16(data + 2);
    const std::uint32_t second = _littleEndian ? u16(data + 2) : u16(data);
    return first | (second << 16);
}

// The caller must provide tiffTypeSize(type) bytes at value. Signed types go through the signed
// type of the same width, so that the SHORT bits 0xFFFF become -1 and not 65535.
std::optional<std::int64_t> ExifDirectories::_integerAt(std::uint16_t type,
                                                        const std::uint8_t* value) const noexcept {
    switch (type) {
        case tiff_type::byte:
            return value[0];
        case tiff_type::signedByte:
            return static_cast<std::int8_t>(value[0]);
        case tiff_type::shortType:
            return u16(value);
        case tiff_type::signedShort:
            return static_cast<std::int16_t>(u16(value));
        case tiff_type::longType:
        case tiff_type::ifd:
            return u32(value);
        case tiff_type::signedLong:
            return static_cast<std::int32_t>(u32(value));
        default:
            return std::nullopt;
    }
}

std::vector<std::int64_t> ExifDirectories::integers(const ExifEntry& entry) const {
    std::vector<std::int64_t> values;
    // All values of an entry share its type, so one successful decode here allows the unchecked
    // dereference in the loop.
    if (!entry.readable() || !_integerAt(entry.type, entry.data.data())) {
        return values;
    }
    const std::size_t size = tiffTypeSize(entry.type);
    values.reserve(entry.data.size() / size);
    for (std::size_t at = 0; at < entry.data.size(); at += size) {
        values.push_back(*_integerAt(entry.type, entry.data.data() + at));
    }
    return values;
}

std::optional<std::string> ExifDirectories::text(const ExifEntry& entry) {
    if (entry.type != tiff_type::ascii || !entry.readable()) {
        return std::nullopt;
    }
    const auto* characters = reinterpret_cast<const char*>(entry.data.data());
    // Without a NUL the text ends with the data, so an unterminated value is not read past its
    // end.
    return std::string(characters, std::find(characters, characters + entry.data.size(), '\0'));
}

std::string ExifDirectories::printable(const ExifEntry& entry) const {
    if (const auto characters = text(entry)) {
        return *characters;
    }
    std::string out;
    const std::size_t size = tiffTypeSize(entry.type);
    if (!entry.readable()) {
        return out;
    }
    for (std::size_t at = 0; at < entry.data.size(); at += size) {
        if (!out.empty()) {
            out += ' ';
        }
        const std::uint8_t* value = entry.data.data() + at;
        switch (entry.type) {
            case tiff_type::rational:
                appendNumber(out, u32(value));
                out += '/';
                appendNumber(out, u32(value + 4));
                break;
            case tiff_type::signedRational:
                appendNumber(out, static_cast<std::int32_t>(u32(value)));
                out += '/';
                appendNumber(out, static_cast<std::int32_t>(u32(value + 4)));
                break;
            case tiff_type::floatType:
                appendFloat(out, std::bit_cast<float>(u32(value)));
                break;
            case tiff_type::doubleType: {
                // u32 already puts the bytes of each half in order; what remains is which half
                // comes first. The low half leads in a little-endian block and follows in a
                // big-endian one.
                const std::uint64_t low = u32(_littleEndian ? value : value + 4);
                const std::uint64_t high = u32(_littleEndian ? value + 4 : value);
                appendFloat(out, std::bit_cast<double>(low | (high << 32)));
                break;
            }
            case tiff_type::undefined:
                appendNumber(out, unsigned{value[0]});
                break;
            default:
                appendNumber(out, _integerAt(entry.type, value).value_or(0));
                break;
        }
    }
    return out;
}

}  // namespace imaging_basics
