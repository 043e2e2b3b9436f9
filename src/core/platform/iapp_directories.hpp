#pragma once

#include <filesystem>

namespace quorvel {

// Where the platform keeps this application's per-user data.
class IAppDirectories {
  public:
    virtual ~IAppDirectories() = default;
    // The per-user application support (data) directory; it may not exist yet.
    [[nodiscard]] virtual std::filesystem::path applicationSupportDirectory() const = 0;
};

}  // namespace quorvel
