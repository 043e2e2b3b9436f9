/*
 * Finds a MIME type by binary search in a constant table keyed by lowercase extension. The search
 * is correct only on a sorted table, so the order is checked while compiling and a misplaced entry
 * stops the build. The result points into the table, not into the lowered copy, so it stays valid
 * after the call.
 */
#include "src/features/api_server/data/utils/mime_type_table.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "src/core/util/text.hpp"

namespace quorvel {
namespace {

// Sorted by extension, lowercase, for the binary search below.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> table{{
    {".3g2", "video/3gpp2"},
    {".3gp", "video/3gpp"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".cr2", "image/x-canon-cr2"},
    {".csv", "text/csv"},
    {".dng", "image/x-adobe-dng"},
    {".gif", "image/gif"},
    {".heic", "image/heic"},
    {".heics", "image/heic-sequence"},
    {".heif", "image/heif"},
    {".heifs", "image/heif-sequence"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jfif", "image/jpeg"},
    {".jpe", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".json", "application/json"},
    {".jxl", "image/jxl"},
    {".m4v", "video/x-m4v"},
    {".mov", "video/quicktime"},
    {".mp4", "video/mp4"},
    {".nef", "image/x-nikon-nef"},
    {".pdf", "application/pdf"},
    {".pjp", "image/jpeg"},
    {".pjpeg", "image/jpeg"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".txt", "text/plain"},
    {".webm", "video/webm"},
    {".webp", "image/webp"},
    {".xml", "application/xml"},
    {".zip", "application/zip"},
}};

// The comparison of neighbours is strict, so an extension listed twice fails just as a wrong order
// does.
constexpr bool isSorted() {
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (!(table[i - 1].first < table[i].first)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string_view> MimeTypeTable::lookup(std::string_view extension) {
    static_assert(isSorted(), "the MIME type table must stay sorted by extension");
    const std::string lowered = toLowerAscii(extension);
    const auto it =
        std::lower_bound(table.begin(), table.end(), std::string_view(lowered),
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    // The search gives the first entry not less than the key, which need not be equal: .jpgx lands
    // on .json and gives none. .zzz runs past the end, which must be tested before the entry is
    // read.
    if (it == table.end() || it->first != lowered) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace quorvel
