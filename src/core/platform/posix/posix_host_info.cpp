/*
 * Describes the host from system calls and the build's target, keeping nothing between calls. The
 * plain lookups give an empty string when the system call fails, while fullyQualifiedHostName,
 * which starts from localHostName, throws when that is empty or the resolver fails.
 */
#include "src/core/platform/posix/posix_host_info.hpp"

#include <array>
#include <memory>
#include <stdexcept>

#include <netdb.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "src/core/util/text.hpp"

namespace quorvel {

std::string PosixHostInfo::operatingSystemName() const {
#if defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return toLowerAscii(names.sysname);
#endif
}

std::string PosixHostInfo::operatingSystemVersion() const {
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return std::string(names.sysname) + " " + names.release + " " + names.version;
}

std::string PosixHostInfo::localHostName() const {
    std::array<char, 256> name{};
    // The last byte is held back from the call and stays zero, so the name is terminated even when
    // it is cut to 255 bytes.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

std::optional<std::string> PosixHostInfo::fullyQualifiedHostName() const {
    const std::string hostName = localHostName();
    if (hostName.empty()) {
        throw std::runtime_error("The host name is unknown");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // The canonical name comes in the first entry of the list only.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (const int error = ::getaddrinfo(hostName.c_str(), nullptr, &hints, &found); error != 0) {
        throw std::runtime_error(std::string("Cannot resolve the host name: ") + ::gai_strerror(error));
    }
    // Frees the whole list on each way out, after the returned name has been copied from it.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    if (found == nullptr || found->ai_canonname == nullptr || *found->ai_canonname == '\0') {
        return std::nullopt;
    }
    return std::string(found->ai_canonname);
}

}  // namespace quorvel
