#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// Header fields in the order they arrived or were set. Names compare without regard to letter case.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The value of the first field with this name, or none.
std::optional<std::string_view> findHeader(const HttpHeaders& headers, std::string_view name);

// Replaces every field with this name by one field with this value.
void setHeader(HttpHeaders& headers, std::string_view name, std::string value);

}  // namespace quorvel
