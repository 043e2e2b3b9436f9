#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The current user's part of the Windows registry (HKEY_CURRENT_USER): named values under keys given by
// their path ("Software\\Microsoft\\..."). Texts are UTF-8. Failures of the system throw.
class IRegistry {
  public:
    using Bytes = std::vector<std::uint8_t>;

    virtual ~IRegistry() = default;

    // A text value (REG_SZ); none when the key or the value does not exist or is not a text.
    [[nodiscard]] virtual std::optional<std::string> readText(const std::string& key,
                                                              const std::string& name) const = 0;
    // A raw-bytes value (REG_BINARY); none when the key or the value does not exist or is not raw bytes.
    [[nodiscard]] virtual std::optional<Bytes> readBytes(const std::string& key,
                                                         const std::string& name) const = 0;
    // Writes the value, creating the key when needed.
    virtual void writeText(const std::string& key, const std::string& name, const std::string& value) = 0;
    virtual void writeBytes(const std::string& key, const std::string& name, const Bytes& value) = 0;
    // Deletes the value; nothing happens when it does not exist.
    virtual void deleteValue(const std::string& key, const std::string& name) = 0;
};

}  // namespace quorvel
