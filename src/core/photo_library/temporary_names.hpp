#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "imaging_basics/files/temporary_name.hpp"

namespace quorvel {

// The names of files being written: ".<hint>.<random>.tmp", hidden from every listing of the store and from
// the practice's file manager, and told apart from real files by the leftover sweep and the duplicate check
// of uploads. The rule itself is the one the native plugin names its own temporary files by.
struct TemporaryNames {
    // The longest file name most file systems take.
    static constexpr std::size_t maxNameBytes = imaging_basics::maxFileNameUnits;
    // The random part, which keeps two writers of the same file apart.
    static constexpr std::size_t randomBytes = imaging_basics::temporaryNameTagUnits;
    // What the rule adds to the hint: the leading dot, the dot before the random part, and ".tmp".
    static constexpr std::size_t overheadBytes = imaging_basics::temporaryNameExtraUnits;

    // ".<hint>.<random>.tmp", the hint cut (never inside a UTF-8 character) so that the name leaves
    // reservedBytes of maxNameBytes to spare, for a writer that adds its own temporary name to it.
    static std::string make(std::string_view hint, std::string_view random, std::size_t reservedBytes = 0);

    // Whether a file name is one of these: a dot first, ".tmp" last, something between.
    static bool isTemporary(std::string_view fileName);
};

}  // namespace quorvel
