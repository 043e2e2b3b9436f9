#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imaging_basics {

// The directories of an EXIF block that describe a photo.
enum class ExifDirectory {
    image,      // IFD0, the main image (the maker, the orientation, the modification date)
    exif,       // the Exif directory IFD0 points to (the capture dates)
    thumbnail,  // IFD1, the embedded thumbnail's, which follows IFD0
};

// The TIFF field types.
namespace tiff_type {
inline constexpr std::uint16_t byte = 1;
inline constexpr std::uint16_t ascii = 2;
inline constexpr std::uint16_t shortType = 3;
inline constexpr std::uint16_t longType = 4;
inline constexpr std::uint16_t rational = 5;
inline constexpr std::uint16_t signedByte = 6;
inline constexpr std::uint16_t undefined = 7;
inline constexpr std::uint16_t signedShort = 8;
inline constexpr std::uint16_t signedLong = 9;
inline constexpr std::uint16_t signedRational = 10;
inline constexpr std::uint16_t floatType = 11;
inline constexpr std::uint16_t doubleType = 12;
inline constexpr std::uint16_t ifd = 13;  // an offset to a directory, read as LONG
}  // namespace tiff_type

// One entry of a directory.
struct ExifEntry {
    ExifDirectory directory{ExifDirectory::image};
    std::uint16_t tag{0};
    std::uint16_t type{0};
    std::uint32_t count{0};
    // The value's bytes, in the block's byte order. Empty when the entry cannot be read: a type this
    // reader does not know, no values, or values that lie (partly) outside the block.
    std::span<const std::uint8_t> data;

    [[nodiscard]] bool readable() const noexcept { return !data.empty(); }
};

// The entries of IFD0, of the Exif directory and of IFD1 of an EXIF block's TIFF structure, in the order
// of the block. Every offset and count is checked against the block, so that a damaged block yields the
// entries that could be read, never a read outside it; a directory is read at most once (a block whose
// links loop is read to the loop). Other directories (GPS, interoperability, maker notes) are not read.
// The entries point into the block: it must outlive this object. Never throws but std::bad_alloc.
class ExifDirectories {
  public:
    ExifDirectories() = default;
    explicit ExifDirectories(std::span<const std::uint8_t> tiff);

    [[nodiscard]] const std::vector<ExifEntry>& entries() const noexcept { return _entries; }
    // The first entry of a tag in a directory, readable or not; none without one.
    [[nodiscard]] const ExifEntry* find(ExifDirectory directory, std::uint16_t tag) const noexcept;

    // The entry's values, for the integer types (BYTE, SHORT, LONG, their signed forms, IFD); empty for
    // any other type.
    [[nodiscard]] std::vector<std::int64_t> integers(const ExifEntry& entry) const;
    // The entry's text, up to its first NUL, for ASCII entries; none for any other type.
    [[nodiscard]] static std::optional<std::string> text(const ExifEntry& entry);
    // The entry's values as plain text: ASCII up to its first NUL; numbers separated by one space, the
    // rationals as "numerator/denominator", the bytes of UNDEFINED entries as decimal numbers.
    [[nodiscard]] std::string printable(const ExifEntry& entry) const;

    // A number of the block, in its byte order (offset and size inside data).
    [[nodiscard]] std::uint16_t u16(const std::uint8_t* data) const noexcept;
    [[nodiscard]] std::uint32_t u32(const std::uint8_t* data) const noexcept;

  private:
    // Reads the directory at offset into _entries; returns the offset of the next directory (0: none).
    std::uint32_t _readDirectory(ExifDirectory directory, std::uint32_t offset);
    // One value of an integer type; none for any other type.
    [[nodiscard]] std::optional<std::int64_t> _integerAt(std::uint16_t type,
                                                         const std::uint8_t* value) const noexcept;
    [[nodiscard]] bool _has(std::uint64_t offset, std::uint64_t size) const noexcept {
        return offset <= _tiff.size() && size <= _tiff.size() - offset;
    }

    std::span<const std::uint8_t> _tiff;
    bool _littleEndian{true};
    std::vector<std::uint32_t> _readOffsets;  // of the directories read so far
    std::vector<ExifEntry> _entries;
};

// Bytes per value of a TIFF field type; 0 for a type this reader does not know.
std::size_t tiffTypeSize(std::uint16_t type) noexcept;

}  // namespace imaging_basics
