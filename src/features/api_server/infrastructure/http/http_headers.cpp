/*
 * Searches and changes a header list by scanning it from the front, with one function deciding
 * when two names are equal.
 */
#include "src/features/api_server/infrastructure/http/http_headers.hpp"

#include <algorithm>

namespace quorvel {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Adding 32 turns A (65) into a (97); bytes outside A to Z stay as they are, whatever the
        // locale.
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [fieldName, value] : headers) {
        if (equalsIgnoringAsciiCase(fieldName, name)) {
            // The view points into the list, so it must not be used after the list changes.
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

void setHeader(HttpHeaders& headers, std::string_view name, std::string value) {
    // The new field goes to the end, not to the place of the removed ones. name must not point
    // into this list, since it is read again after the erase.
    std::erase_if(headers, [name](const auto& field) { return equalsIgnoringAsciiCase(field.first, name); });
    headers.emplace_back(std::string(name), std::move(value));
}

}  // namespace quorvel
