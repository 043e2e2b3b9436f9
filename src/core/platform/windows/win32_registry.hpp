#pragma once

#include "src/core/platform/iregistry.hpp"

namespace quorvel {

// The current user's registry through the Win32 API: Windows only (compiled elsewhere only to check it).
// Failures of the system throw std::system_error with the Win32 error code.
class Win32Registry final : public IRegistry {
  public:
    [[nodiscard]] std::optional<std::string> readText(const std::string& key,
                                                      const std::string& name) const override;
    [[nodiscard]] std::optional<Bytes> readBytes(const std::string& key,
                                                 const std::string& name) const override;
    void writeText(const std::string& key, const std::string& name, const std::string& value) override;
    void writeBytes(const std::string& key, const std::string& name, const Bytes& value) override;
    void deleteValue(const std::string& key, const std::string& name) override;
};

}  // namespace quorvel
