/*
 * Looks up one EXIF value by a textual query. The query is parsed into a tag number, the tag's
 * entry is found in the image directory, and its type and count decide which kind of value the
 * caller gets. A query of another form, an absent tag and an unreadable entry all give
 * hr::propertyNotFound.
 */
#include "windows_plugin/imaging/turbo/exif_metadata_reader.hpp"

#include <charconv>
#include <optional>
#include <string>

namespace pixmill::imaging {

namespace {

namespace tiff_type = imaging_basics::tiff_type;

// "/app1/ifd/{ushort=N}" gives N.
std::optional<std::uint16_t> ifd0TagOfQuery(std::string_view query) {
    constexpr std::string_view prefix = "/app1/ifd/{ushort=";
    if (!query.starts_with(prefix) || !query.ends_with('}')) {
        return std::nullopt;
    }
    // The prefix ends in '=', so a query that also ends in '}' is longer than it and the length
    // cannot wrap.
    const std::string_view digits = query.substr(prefix.size(), query.size() - prefix.size() - 1);
    std::uint16_t tag = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
    // "274" gives 274, while "70000" does not fit 16 bits and "27x" stops early, so both are
    // refused.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return tag;
}

}  // namespace

HRESULT ExifMetadataReader::getMetadataByName(std::string_view query, PropVariant& value) {
    const auto tag = ifd0TagOfQuery(query);
    if (!tag) {
        return hr::propertyNotFound;
    }
    // The first entry of the tag counts, as WIC answers.
    const imaging_basics::ExifEntry* entry = _directories.find(imaging_basics::ExifDirectory::image, *tag);
    if (entry == nullptr || !entry->readable()) {
        return hr::propertyNotFound;
    }
    if (const auto text = imaging_basics::ExifDirectories::text(*entry)) {
        value = *text;
    } else if (entry->count == 1 && entry->type == tiff_type::shortType) {
        value = _directories.u16(entry->data.data());
    } else if (entry->count == 1 && entry->type == tiff_type::longType) {
        value = _directories.u32(entry->data.data());
    } else if (entry->count == 1 && entry->type == tiff_type::byte) {
        value = entry->data.front();
    } else {
        // Other types and arrays are handed over as their stored bytes, without conversion.
        value = std::vector<std::uint8_t>(entry->data.begin(), entry->data.end());
    }
    return hr::ok;
}

}  // namespace pixmill::imaging
