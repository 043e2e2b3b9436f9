/*
 * Gives a test a directory of its own on disk, with helpers to write and read whole files in it.
 * The constructor creates the directory and the destructor deletes it, so paths taken from the
 * object are useful only while it lives. Copying is disabled because two owners would delete the
 * same directory.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "src/core/util/utf8_path.hpp"

namespace quorvel::test {

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    // A fresh directory under parent instead.
    explicit TempDir(const std::filesystem::path& parent) {
        std::random_device random;
        _path = parent / ("quorvel-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(_path);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return _path; }
    // The entry named by UTF-8 text.
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return _path / pathFromUtf8(name);
    }

  private:
    std::filesystem::path _path;
};

inline void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line endings byte for byte on Windows; an existing file is replaced, not
    // appended to.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    // A file that cannot be opened reads as empty text.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

inline std::filesystem::path testDataDir() {
    return QUORVEL_TEST_DATA_DIR;
}

}  // namespace quorvel::test
