/*
 * Steps through a JPEG's segments to the first APP1 segment that opens with the Exif header, and
 * returns a view of the TIFF block behind it. It also works on just the first bytes of a file:
 * beyondEnd says that more bytes are needed, absent that more would not help.
 */
#include "imaging_basics/exif/jpeg_exif_segment.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace imaging_basics {

namespace {

constexpr std::uint8_t exifHeader[] = {'E', 'x', 'i', 'f', 0, 0};

std::size_t bigEndian16(const std::uint8_t* bytes) {
    return static_cast<std::size_t>((bytes[0] << 8) | bytes[1]);
}

bool startsWithExifHeader(std::span<const std::uint8_t> segment) {
    return segment.size() >= sizeof exifHeader &&
           std::memcmp(segment.data(), exifHeader, sizeof exifHeader) == 0;
}

}  // namespace

ExifSegment searchExifSegment(std::span<const std::uint8_t> head) {
    if (head.size() < 2) {
        return {ExifSearch::beyondEnd, {}};
    }
    if (head[0] != 0xFF || head[1] != 0xD8) {
        return {ExifSearch::absent, {}};
    }
    std::size_t position = 2;
    // The marker and the length field take four bytes together, so both can be read below without
    // another check.
    while (position + 4 <= head.size()) {
        if (head[position] != 0xFF) {
            return {ExifSearch::absent, {}};  // not a marker: a damaged header
        }
        const std::uint8_t marker = head[position + 1];
        if (marker == 0xFF) {
            ++position;  // a fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return {ExifSearch::absent, {}};  // the image data or the end: no EXIF block past them
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            position += 2;  // markers without a length (a stray start marker among them)
            continue;
        }
        const std::size_t length = bigEndian16(head.data() + position + 2);
        // The length includes its own two bytes. A smaller value would put end before start and
        // make the subtraction below wrap.
        if (length < 2) {
            return {ExifSearch::absent, {}};
        }
        const std::size_t start = position + 4;
        // With position 2 and length 16, the content runs from 6 to 20.
        const std::size_t end = position + 2 + length;
        if (marker == 0xE1) {
            const auto segment = head.subspan(start, std::min(end, head.size()) - start);
            // APP1 also carries other data, such as XMP, so a segment without this header is
            // stepped over like the rest.
            if (startsWithExifHeader(segment)) {
                const auto tiff = segment.subspan(sizeof exifHeader);
                return {end <= head.size() ? ExifSearch::found : ExifSearch::beyondEnd, tiff};
            }
        }
        if (end > head.size()) {
            return {ExifSearch::beyondEnd, {}};
        }
        position = end;
    }
    return {ExifSearch::beyondEnd, {}};
}

std::optional<std::span<const std::uint8_t>> findExifTiff(std::span<const std::uint8_t> jpeg) {
    const ExifSegment segment = searchExifSegment(jpeg);
    if (segment.search == ExifSearch::found) {
        return segment.tiff;
    }
    return std::nullopt;  // in a whole file, markers that run past its end are damage
}

}  // namespace imaging_basics
