#include "src/core/platform/windows/win32_app_directories.hpp"

#include <memory>
#include <string>
#include <system_error>

#include "src/core/platform/application_names.hpp"
#include "src/core/platform/windows/windows_api.hpp"
// The shell's declarations want <windows.h> before them.
// clang-format off
#include <shlobj.h>  // SHGetKnownFolderPath, the FOLDERIDs, CoTaskMemFree
// clang-format on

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
