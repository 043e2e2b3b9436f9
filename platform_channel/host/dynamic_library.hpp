#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform_channel {

// A shared library loaded into the process for the rest of its life: it is never unloaded, because
// threads that a plugin started may still run its code while the host shuts down.
class DynamicLibrary {
  public:
    // The platform's file name of a library: "name.so" on Linux (plugins are built without a "lib"
    // prefix), "name.dll" on Windows.
    static std::string fileName(const std::string& name);

    // Loads the library; on failure returns nothing and sets error to the loader's explanation.
    static std::optional<DynamicLibrary> open(const std::filesystem::path& path, std::string& error);

    // The address of an exported symbol, or null.
    [[nodiscard]] void* symbol(const char* name) const;

  private:
    explicit DynamicLibrary(void* handle) : _handle(handle) {}
    void* _handle;
};

// The folder of the running program, where a host looks for its plugins.
std::filesystem::path programFolder();

}  // namespace platform_channel
