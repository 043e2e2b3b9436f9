/*
 * Finds the full path of the running executable, however long, and pairs it with the application
 * name set at build time.
 */
#include "src/core/platform/package_info.hpp"

#include <string>

#include "quorvel_version.hpp"
#include "src/core/platform/windows/win32_paths.hpp"

namespace quorvel {

PackageInfo PackageInfo::ofRunningApplication() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {QUORVEL_APPLICATION_NAME, {}};
        }
        // The returned length leaves out the ending zero, so a complete path is shorter than the
        // buffer.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: a longer path
    }
    return {QUORVEL_APPLICATION_NAME, executablePathFrom(utf8FromWide(path))};
}

}  // namespace quorvel
