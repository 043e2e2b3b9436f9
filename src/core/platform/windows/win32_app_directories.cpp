#include "src/core/platform/windows/win32_app_directories.hpp"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // SHGetKnownFolderPath: Windows Vista and later
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <memory>
#include <string>
#include <system_error>

#include <shlobj.h>  // SHGetKnownFolderPath, the FOLDERIDs, CoTaskMemFree
#include <windows.h>

#include "src/core/platform/application_names.hpp"

namespace quorvel {
namespace {

struct TaskMemoryFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

// The known folder, with the application's folder in it.
std::filesystem::path applicationFolderIn(const KNOWNFOLDERID& folder, const char* name) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(folder, KF_FLAG_DEFAULT, nullptr, &path);
    const std::unique_ptr<wchar_t, TaskMemoryFree> owned(path);  // the caller's to free, even on failure
    if (FAILED(result)) {
        throw std::system_error(static_cast<int>(result), std::system_category(),
                                std::string("Cannot find the user's ") + name + " application data folder");
    }
    return std::filesystem::path(owned.get()) / organizationName / applicationName;
}

}  // namespace

std::filesystem::path Win32AppDirectories::applicationSupportDirectory() const {
    return applicationFolderIn(FOLDERID_LocalAppData, "local");
}

std::filesystem::path Win32AppDirectories::settingsDirectory() const {
    return applicationFolderIn(FOLDERID_RoamingAppData, "roaming");
}

}  // namespace quorvel
