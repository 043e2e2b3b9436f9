#pragma once

namespace quorvel {

// The names under which the platform keeps this application's settings and data (Qt's organisation and
// application names; the folders Organisation/application under the platform's per-user folders).
inline constexpr const char* organizationName = "Quorvel";
inline constexpr const char* applicationName = "quorvel_server";

}  // namespace quorvel
