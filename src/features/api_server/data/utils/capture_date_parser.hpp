#pragma once

#include <optional>
#include <string_view>

#include "src/core/time/date_time.hpp"

namespace quorvel {

// Reads the capture-date texts of photos. Both functions never throw: a text that does not read as a
// valid calendar date-time gives none.
struct CaptureDateParser {
    // An EXIF date text "YYYY:MM:DD HH:MM:SS": the text is split at every single space; the first piece's
    // colons become hyphens and it is joined with the second piece by one space (later pieces are
    // ignored), then read as ISO 8601. A text without a space is read as ISO 8601 as it stands.
    static std::optional<DateTime> parseExifDateTime(std::string_view text);

    // ISO 8601 in the usual forms: YYYY-MM-DD (or YYYYMMDD, or a sign and six year digits), optionally
    // followed by "T" or a space and HH, HH:MM, HH:MM:SS (colons optional), a fraction of a second after
    // "." or "," (digits beyond the microsecond ignored), and a zone: "Z" or an offset +HH, +HH:MM or
    // +HHMM, optionally after a space. Without a zone the date-time is a local time of the computer; with
    // one it is that UTC instant. Every field is range-checked (no 2023-02-30, no 0000-00-00, no 24:00).
    static std::optional<DateTime> parseIso8601(std::string_view text);
};

}  // namespace quorvel
