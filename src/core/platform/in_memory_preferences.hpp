#pragma once

#include <map>
#include <mutex>

#include "src/core/platform/ipreferences.hpp"

namespace quorvel {

// Preferences that live only as long as the process: for tests, and for a headless run whose source
// folder comes from the command line and must not overwrite the stored one.
class InMemoryPreferences final : public IPreferences {
  public:
    [[nodiscard]] std::optional<std::string> getString(std::string_view key) const override {
        std::lock_guard lock(_mutex);
        const auto it = _values.find(key);
        if (it == _values.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void setString(std::string_view key, std::string_view value) override {
        std::lock_guard lock(_mutex);
        _values.insert_or_assign(std::string(key), std::string(value));
    }

    void remove(std::string_view key) override {
        std::lock_guard lock(_mutex);
        if (const auto it = _values.find(key); it != _values.end()) {
            _values.erase(it);
        }
    }

  private:
    mutable std::mutex _mutex;
    std::map<std::string, std::string, std::less<>> _values;
};

}  // namespace quorvel
