#pragma once

#include <optional>
#include <string_view>

namespace quorvel {

// The usual MIME types of file extensions, for photos and the other files a practice may copy into a
// patient folder by hand.
struct MimeTypeTable {
    // extension with its dot, any letter case (".JPG"); none when the table has no entry.
    static std::optional<std::string_view> lookup(std::string_view extension);
};

}  // namespace quorvel
