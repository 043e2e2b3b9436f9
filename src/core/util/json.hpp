#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quorvel {

// JSON values keep their members in insertion order, as the wire forms fix the key order.
using Json = nlohmann::ordered_json;

// Compact JSON text; characters outside ASCII are written as they are, and bytes that are not valid
// UTF-8 (a name read from disk, say) are replaced by U+FFFD instead of failing.
inline std::string toJsonText(const Json& value) {
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace quorvel
