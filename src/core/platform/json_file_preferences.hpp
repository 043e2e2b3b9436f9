#pragma once

#include <filesystem>
#include <mutex>

#include "src/core/platform/ipreferences.hpp"

namespace quorvel {

// Preferences in a small JSON file, for systems where the program runs without Qt (the headless server on
// Windows): one compact object of text values, {"source_folder_path":"D:\\Photos",...}, under the keys the
// services use. The file is read afresh at every call and replaced whole, through a staged file, at every
// change, so it is never torn. A missing file, one that is not JSON or not an object, and a value that is
// not a text all read as absent: the program starts as on a first run instead of failing. Such a file is
// left as it is until a value is set (the new file then keeps every other member of an object as it was).
// A file that cannot be read (no permission) or written throws std::filesystem::filesystem_error, and the
// stored file is left unchanged.
class JsonFilePreferences final : public IPreferences {
  public:
    // The file's usual name, in the platform's settings directory.
    static constexpr const char* fileName = "preferences.json";

    // file: where the preferences are kept; its folder is created when the first value is set.
    explicit JsonFilePreferences(std::filesystem::path file) : _file(std::move(file)) {}

    [[nodiscard]] std::optional<std::string> getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    void remove(std::string_view key) override;

  private:
    const std::filesystem::path _file;
    mutable std::mutex _mutex;  // one reading or changing call at a time in this process
};

}  // namespace quorvel
