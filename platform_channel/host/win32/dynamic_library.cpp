/*
 * Loads DLLs, turns load errors into text, and finds the folder of the running program, through
 * the wide Windows calls where paths are involved.
 */
#include "platform_channel/host/dynamic_library.hpp"

#include <string>

#include <windows.h>

namespace platform_channel {

namespace {

// The system's explanation of an error code, in the language of the system.
std::string errorText(DWORD error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast; LocalFree releases it below.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

std::string DynamicLibrary::fileName(const std::string& name) {
    return name + ".dll";
}

std::optional<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path, std::string& error) {
    const HMODULE module = ::LoadLibraryW(path.c_str());  // the wide name: any folder name loads
    if (module == nullptr) {
        // Read at once, before another system call can replace the thread's last error.
        error = errorText(::GetLastError());
        return std::nullopt;
    }
    return DynamicLibrary(module);
}

void* DynamicLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(_handle), name));
}

std::filesystem::path programFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A name that fits returns a length without its terminator, so less than the buffer; a cut
        // one returns the full buffer size. From 260 characters the buffer goes to 520, then 1040.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);  // cut short: a longer name
    }
}

}  // namespace platform_channel
