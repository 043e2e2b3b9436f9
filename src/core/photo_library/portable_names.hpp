#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "imaging_basics/files/temporary_name.hpp"

namespace quorvel {

// The rules that keep a name of the source folder's tree usable on every system the folder may live on or
// be moved to. Windows (NTFS, and the SMB shares of a practice's server) refuses more names than Linux or
// macOS, so its rules are kept everywhere: a source folder copied from one system to another arrives whole.
// Works on UTF-8 text, names only.
struct PortableNames {
    // The longest name, in UTF-8 bytes (ext4, XFS, APFS). UTF-16 never takes more units than UTF-8 takes
    // bytes (a character of 1 to 3 bytes is one unit, one of 4 bytes is two), so a name of at most this many
    // bytes also fits the 255 UTF-16 units of NTFS.
    static constexpr std::size_t maxNameBytes = imaging_basics::maxFileNameUnits;

    // The text with "_" in place of every character Windows refuses in a name: < > : " / \ | ? * and the
    // control characters (U+0000 to U+001F and U+007F to U+009F), and of every byte that belongs to no UTF-8
    // character (a Latin-1 "é", say: a Windows name is UTF-16, which has no place for it). Everything else
    // stays.
    static std::string replaceRefusedCharacters(std::string_view text);

    // Whether Windows takes the name for a device: the part before its first dot (the whole name without a
    // dot), trailing spaces aside, is CON, PRN, AUX, NUL, COM or LPT followed by a digit or by ¹, ² or ³, in
    // any letter case. "nul.tar.gz" and "Com1 .jpg" are devices, "CONSOLE.jpg" and "CON_1.jpg" are not.
    static bool isDeviceName(std::string_view name);

    // A device name (isDeviceName) with "_" after the device's letters: "CON.x.jpg" gives "CON_.x.jpg",
    // "nul .tar" gives "nul_ .tar". Any other name is returned unchanged.
    static std::string avoidDeviceName(std::string_view name);

    // The name without its trailing dots and spaces, which Windows drops from the names it stores.
    static std::string_view withoutTrailingDotsAndSpaces(std::string_view name);
};

}  // namespace quorvel
