#pragma once

#include <cstdint>
#include <span>

namespace quorvel {

// Fills `bytes` from the system's cryptographically secure random source (getrandom on Linux), waiting
// only while that source is not yet seeded at boot. Throws std::system_error when the system gives none.
void fillWithSecureRandomBytes(std::span<std::uint8_t> bytes);

}  // namespace quorvel
