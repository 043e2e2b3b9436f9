#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pixmill::imaging {

// A metadata or option value, by kind as Windows types them: empty, narrow text (VT_LPSTR), unsigned
// 8/16/32-bit integers (VT_UI1, VT_UI2, VT_UI4), a 4-byte float (VT_R4), or raw bytes (VT_BLOB) for
// anything else. Clear a value by assigning {}.
using PropVariant = std::variant<std::monostate, std::string, std::uint8_t, std::uint16_t, std::uint32_t,
                                 float, std::vector<std::uint8_t>>;

}  // namespace pixmill::imaging
