#pragma once

#include <string>

namespace quorvel {

// A random version 4 UUID in its 36-character lowercase form (8-4-4-4-12 hexadecimal digits), drawn from
// the system's cryptographically secure random source.
std::string generateUuidV4();

}  // namespace quorvel
