/*
 * Wraps the system loader: opens a shared library and looks up its symbols.
 */
#include "platform_channel/host/dynamic_library.hpp"

#include <dlfcn.h>

namespace platform_channel {

std::string DynamicLibrary::fileName(const std::string& name) {
    return name + ".so";
}

std::optional<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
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

}  // namespace platform_channel
