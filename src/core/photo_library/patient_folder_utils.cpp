/*
 * Turns a patient's id and names into a folder name, reads the id back out of such a name, and
 * searches a user folder for the folder carrying a given id. Formatting cleans both names first,
 * then fits them around the id, which is the one part that reading back relies on. Both searches
 * test each listed folder through carriesPatientId and prefer a match holding the info file; they
 * differ in how they report failure, one by exceptions and the other by an empty result. No state
 * is kept between calls.
 */
#include "src/core/photo_library/patient_folder_utils.hpp"

#include <cstdint>
#include <system_error>

#include "src/core/photo_library/not_found_errors.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/photo_library/portable_names.hpp"
#include "src/core/platform/folder_entries.hpp"
#include "src/core/util/text.hpp"
#include "src/core/util/utf8_path.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view patientPrefix = "patient_";
constexpr std::string_view patientMarker = " patient_";

// Length of the white-space character at the start of text (ASCII and Unicode white space in UTF-8),
// 0 when text does not start with one.
std::size_t whiteSpaceLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // Unsigned bytes are needed for the comparisons below: where char is signed, a byte such as
    // 0xC2 would be negative and match nothing.
    const auto b0 = static_cast<std::uint8_t>(text[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) {
        return 1;
    }
    if (text.size() >= 2 && b0 == 0xC2) {
        const auto b1 = static_cast<std::uint8_t>(text[1]);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    }
    if (text.size() < 3) {
        return 0;
    }
    const auto b1 = static_cast<std::uint8_t>(text[1]);
    const auto b2 = static_cast<std::uint8_t>(text[2]);
    // Joins the payload bits of a three-byte sequence: E3 80 80 gives 0x3000, E2 80 89 gives
    // 0x2009. The value means something only once the next test has confirmed one lead byte and
    // two continuation bytes.
    const std::uint32_t codePoint = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
        return 0;
    }
    const bool isSpace = codePoint == 0x1680 || (codePoint >= 0x2000 && codePoint <= 0x200A) ||
                         codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0x202F ||
                         codePoint == 0x205F || codePoint == 0x3000 || codePoint == 0xFEFF;
    return isSpace ? 3 : 0;
}

// A file that cannot be examined counts as absent, so one unreadable folder does not end a search.
bool holdsPatientInfo(const fs::path& folder) {
    std::error_code ignored;
    return fs::is_regular_file(folder / PhotoLibraryLayout::patientInfoFileName, ignored);
}

}  // namespace

std::string PatientFolderUtils::sanitizeFolderName(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool pendingSpace = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t length = whiteSpaceLength(text.substr(i)); length > 0) {
            pendingSpace = true;
            i += length;
            continue;
        }
        // A run of white space is only remembered, and written as one space when a further
        // character follows. Leading and trailing runs therefore vanish: "  Anna \t Maria " gives
        // "Anna Maria".
        if (pendingSpace && !result.empty()) {
            result += ' ';
        }
        pendingSpace = false;
        // Copying byte by byte keeps multi-byte characters whole, because whiteSpaceLength gives 0
        // for a continuation byte.
        result += text[i];
        ++i;
    }
    // Comes after the collapsing, so that a tab or line break has already become a space and is
    // not replaced as a control character.
    return PortableNames::replaceRefusedCharacters(result);
}

std::string PatientFolderUtils::formatPatientFolderName(std::string_view patientId,
                                                        std::string_view firstName,
                                                        std::string_view lastName) {
    const std::string first = sanitizeFolderName(firstName);
    const std::string last = sanitizeFolderName(lastName);
    std::string names;
    if (first.empty() || last.empty()) {
        names = first + last;
    } else {
        names = first + " " + last;
    }
    const std::string tail = std::string(patientMarker).append(patientId);
    // "CON. Dupont patient_..." would name a device on Windows.
    const std::string name = PortableNames::avoidDeviceName(names + tail);
    // Only the names are shortened to fit, never inside a character: the id stays whole, for the folder to
    // be found by it.
    const std::size_t room =
        tail.size() < PortableNames::maxNameBytes ? PortableNames::maxNameBytes - tail.size() : 0;
    // The names' length is taken from the lengthened name, since avoidDeviceName may have added a
    // byte: "Con. Dupont" has 11 bytes, "Con_. Dupont" 12. Trimming follows the cut because the
    // cut can leave a space at the end.
    const std::string_view kept =
        trimAscii(cutUtf8(std::string_view(name).substr(0, name.size() - tail.size()), room));
    if (kept.empty()) {
        return std::string(patientPrefix).append(patientId);
    }
    return std::string(kept).append(tail);
}

std::optional<std::string> PatientFolderUtils::extractPatientIdFromFolderName(std::string_view folderName) {
    // "Anna Roy patient_42" has the marker at 8, and skipping its 9 bytes leaves "42".
    // "patient_42" has no marker, as nothing precedes the word, and falls to the prefix test. A
    // name that begins with the marker's space passes neither test.
    const std::size_t marker = folderName.find(patientMarker);
    if (marker != std::string_view::npos && marker > 0) {
        return std::string(folderName.substr(marker + patientMarker.size()));
    }
    if (folderName.starts_with(patientPrefix)) {
        return std::string(folderName.substr(patientPrefix.size()));
    }
    return std::nullopt;
}

fs::path PatientFolderUtils::findPatientFolderByUuid(const fs::path& userFolderPath,
                                                     std::string_view patientId) {
    // Tested before listing, so that a missing user folder gets its own error rather than a
    // listing failure.
    if (!fs::exists(userFolderPath)) {
        throw UserNotFoundError("User folder not found");
    }
    std::optional<fs::path> first;
    for (const FolderEntry& entry : listFolder(userFolderPath)) {
        if (entry.isFolder && carriesPatientId(entry.path, patientId)) {
            if (holdsPatientInfo(entry.path)) {
                return entry.path;
            }
            // Remembers the earliest match without an info file, while the loop goes on looking
            // for one that has it.
            if (!first) {
                first = entry.path;
            }
        }
    }
    if (first) {
        return *first;
    }
    throw PatientNotFoundError("Patient folder not found: " + std::string(patientId));
}

std::optional<fs::path> PatientFolderUtils::findPatientFolder(const fs::path& userFolderPath,
                                                              std::string_view patientId) noexcept {
    // The function is noexcept, so an exception escaping from the path and string work here would
    // end the program.
    try {
        std::optional<fs::path> first;
        std::error_code error;
        for (const FolderEntry& entry : listFolder(userFolderPath, error)) {
            if (entry.isFolder && carriesPatientId(entry.path, patientId)) {
                if (holdsPatientInfo(entry.path)) {
                    return entry.path;
                }
                if (!first) {
                    first = entry.path;
                }
            }
        }
        return first;
    } catch (...) {  // out of memory: found nowhere
    }
    return std::nullopt;
}

bool PatientFolderUtils::carriesPatientId(const fs::path& folder, std::string_view patientId) {
    // The whole id is compared, so "4" does not match a folder of "42". A path ending in a
    // separator has an empty filename and matches no id.
    const auto id = extractPatientIdFromFolderName(utf8Of(folder.filename()));
    return id && *id == patientId;
}

}  // namespace quorvel
