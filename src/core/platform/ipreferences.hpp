#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The platform's key-value preferences store (text values are all the system needs).
// Implementations are safe to call from several threads.
class IPreferences {
  public:
    virtual ~IPreferences() = default;
    [[nodiscard]] virtual std::optional<std::string> getString(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view key) = 0;
};

}  // namespace quorvel
