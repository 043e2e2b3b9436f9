/*
 * Makes the running program's version from values in quorvel_version.hpp.
 */
#include "src/core/services/version_service.hpp"

#include "quorvel_version.hpp"

namespace quorvel {

VersionService VersionService::create() {
    return {QUORVEL_VERSION, QUORVEL_BUILD_NUMBER};
}

}  // namespace quorvel
