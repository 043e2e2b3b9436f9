/*
 * Loads shared libraries through dlopen and finds the folder of the running program through the
 * /proc link to its file.
 */
#include "platform_channel/host/dynamic_library.hpp"

#include <system_error>

#include <dlfcn.h>

namespace platform_channel {

std::string DynamicLibrary::fileName(const std::string& name) {
    return name + ".so";
}

std::optional<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW resolves functions at load, so a missing one fails here and not at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        error = text != nullptr ? text : "cannot load " + path.string();
        return std::nullopt;
    }
    return DynamicLibrary(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
    return ::dlsym(_handle, name);
}

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link falls back to the working folder.
    return error ? std::filesystem::current_path(error) : program.parent_path();
}

}  // namespace platform_channel
