/*
 * Asks the system for its version and the computer's DNS names and gives them as UTF-8. Both names
 * come from one helper that returns an empty string on failure, and its callers decide what empty
 * means. A version that cannot be read is an empty string too.
 */
#include "src/core/platform/windows/win32_host_info.hpp"

#include <string>
#include <system_error>

#include "src/core/platform/windows/win32_paths.hpp"

namespace quorvel {
namespace {

// The computer's name of the given kind; empty when the system does not tell.
std::wstring computerName(COMPUTER_NAME_FORMAT kind) {
    DWORD size = 0;
    // This call fails by design and only sets size: 4 for a name of 3 characters. The second call
    // sets it to 3, without the terminator, and the resize cuts the string to that.
    GetComputerNameExW(kind, nullptr, &size);  // the size, terminator included
    if (size == 0) {
        return {};
    }
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(kind, name.data(), &size)) {
        return {};
    }
    name.resize(size);
    return name;
}

// RtlGetVersion's record: the version the system really is, whatever the program's manifest declares.
struct SystemVersion {
    ULONG size;
    ULONG major;
    ULONG minor;
    ULONG build;
    ULONG platform;
    WCHAR servicePack[128];
};

}  // namespace

std::string Win32HostInfo::operatingSystemVersion() const {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return {};
    }
    using GetVersion = LONG(WINAPI*)(SystemVersion*);
    const auto getVersion =
        reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    SystemVersion version{};
    // RtlGetVersion reads this field to learn which form of the record it is given, so it is set
    // before the call.
    version.size = sizeof(version);
    if (getVersion == nullptr || getVersion(&version) != 0) {
        return {};
    }
    std::string text = "Windows " + std::to_string(version.major) + "." + std::to_string(version.minor) +
                       "." + std::to_string(version.build);
    if (version.servicePack[0] != L'\0') {
        text += " " + utf8FromWide(version.servicePack);
    }
    return text;
}

std::string Win32HostInfo::localHostName() const {
    return utf8FromWide(computerName(ComputerNameDnsHostname));
}

std::optional<std::string> Win32HostInfo::fullyQualifiedHostName() const {
    const std::wstring name = computerName(ComputerNameDnsFullyQualified);
    if (name.empty()) {
        // A missing full name is an ordinary answer while the short name is known; it is an error
        // only when both are missing.
        if (localHostName().empty()) {
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "The host name is unknown");
        }
        return std::nullopt;
    }
    return utf8FromWide(name);
}

}  // namespace quorvel
