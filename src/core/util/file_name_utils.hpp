#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Path conventions of the photo store, on text: a path's file name is its last component after the last
// slash or backslash; the extension runs from the last dot to the end unless that dot is the first
// character (".jpg" has none, "a.b.jpg" has ".jpg", "a." has "."); the stem is the rest.
struct FileNameUtils {
    static std::string_view fileName(std::string_view path);
    static std::string_view extension(std::string_view fileName);
    static std::string_view stem(std::string_view fileName);

    // An id from a URL (user id, decoded media id) may only name something inside its folder: one that
    // holds a slash, a backslash or a NUL byte, or is "." or "..", names nothing. Nor does one that is not
    // UTF-8: every name of the store is UTF-8 text, and on Windows no file name could hold it.
    static bool isSafePathComponent(std::string_view id);
};

}  // namespace quorvel
