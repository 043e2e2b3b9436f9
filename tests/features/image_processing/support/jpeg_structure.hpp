/*
 * Takes apart the part of a JPEG that precedes the compressed picture data, and computes the
 * quantisation tables to expect for a given quality. The reader hops from segment to segment by
 * their stored lengths and collects what it meets until the scan starts. Both functions give
 * tables in natural order, so a table read from a file can be compared directly with a computed
 * one.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Reads the header segments of a JPEG file, to check how it was encoded.
namespace quorvel::test {

struct JpegStructure {
    std::vector<unsigned> frameMarkers;                   // 0xC0 baseline, 0xC2 progressive, ...
    std::vector<unsigned> samplingFactors;                // per component, (horizontal << 4) | vertical
    std::vector<std::array<int, 64>> quantisationTables;  // in natural (row by row) order, by table id
    // Indexed by table id and grown together with quantisationTables; an id that the file skips
    // keeps zeros in both.
    std::vector<int> quantisationPrecisions;              // 0: 8-bit values
    // Counts by marker alone, so an XMP segment adds to it just as an EXIF one does.
    int app1Segments{0};
};

// Expects a complete JPEG, because lengths and counts inside the segments are taken at face value.
inline JpegStructure readJpegStructure(std::string_view jpeg) {
    // Maps the place of a value in the file to its natural index: the third value stored (index 2)
    // belongs at 8, the start of the second row.
    static constexpr std::array<int, 64> zigzag{
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const auto byte = [&](std::size_t index) {
        // The inner cast matters where char is signed: 0xFF would otherwise widen to a huge number
        // and never equal a marker byte.
        return static_cast<unsigned>(static_cast<unsigned char>(jpeg[index]));
    };
    JpegStructure structure;
    // Skips the two-byte start-of-image marker, which has no length field.
    std::size_t position = 2;
    while (position + 4 <= jpeg.size() && byte(position) == 0xFF) {
        const unsigned marker = byte(position + 1);
        // Big-endian, and counts its own two bytes but not the marker: one 8-bit table gives 2 + 1
        // + 64 = 67.
        const std::size_t length = (byte(position + 2) << 8) | byte(position + 3);
        const std::size_t body = position + 4;
        // Compressed data follows the scan header, so hopping by length would no longer work.
        if (marker == 0xDA) {
            break;
        }
        if (marker == 0xE1) {
            ++structure.app1Segments;
        }
        if (marker == 0xDB) {
            std::size_t offset = body;
            // One segment may hold several tables back to back, for instance 2 + 65 + 65 = 132
            // bytes for two.
            while (offset < position + 2 + length) {
                const int precision = static_cast<int>(byte(offset) >> 4);
                const std::size_t id = byte(offset) & 0x0F;
                ++offset;
                if (structure.quantisationTables.size() <= id) {
                    structure.quantisationTables.resize(id + 1);
                    structure.quantisationPrecisions.resize(id + 1);
                }
                structure.quantisationPrecisions[id] = precision;
                for (int index = 0; index < 64; ++index) {
                    const int value = precision == 0
                                          ? static_cast<int>(byte(offset))
                                          : static_cast<int>((byte(offset) << 8) | byte(offset + 1));
                    offset += precision == 0 ? 1 : 2;
                    structure.quantisationTables[id][static_cast<std::size_t>(
                        zigzag[static_cast<std::size_t>(index)])] = value;
                }
            }
        }
        // The excluded codes lie in the same range but are no frame headers: 0xC4 defines Huffman
        // tables, 0xC8 is reserved and 0xCC sets arithmetic coding.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            structure.frameMarkers.push_back(marker);
            // Sample precision (1 byte), height (2) and width (2) come first. Each component then
            // takes three bytes: id, sampling factors, table id.
            const unsigned components = byte(body + 5);
            for (unsigned component = 0; component < components; ++component) {
                structure.samplingFactors.push_back(byte(body + 6 + component * 3 + 1));
            }
        }
        position += 2 + length;
    }
    return structure;
}

// The example tables of the JPEG standard (Annex K), in natural order, scaled for a quality as libjpeg
// does: scale 200 - 2q from 50 up, 5000 / q below; each value (v * scale + 50) / 100 within 1 to 255.
inline std::array<int, 64> standardTable(int tableId, int quality) {
    static constexpr std::array<int, 64> luminance{
        16, 11,  10,  16, 24, 40, 51, 61, 12,  12,  14,  19,  26, 58, 60, 55,  14,  13,  16,  24, 40, 57,
        69, 56,  14,  17, 22, 29, 51, 87, 80,  62,  18,  22,  37, 56, 68, 109, 103, 77,  24,  35, 55, 64,
        81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98,  112, 100, 103, 99};
    static constexpr std::array<int, 64> chrominance{
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // quality must lie in 1 to 100. Quality 90 gives scale 20, so a base of 16 becomes (320 + 50)
    // / 100 = 3; at 100 the scale is 0 and the clamp lifts each value to 1.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> table{};
    for (std::size_t index = 0; index < 64; ++index) {
        const int base = tableId == 0 ? luminance[index] : chrominance[index];
        table[index] = std::clamp((base * scale + 50) / 100, 1, 255);
    }
    return table;
}

}  // namespace quorvel::test
