#include "src/core/platform/random_bytes.hpp"

#include <algorithm>
#include <cstddef>
#include <system_error>

#include "src/core/platform/windows/windows_api.hpp"
// bcrypt.h wants <windows.h> before it.
// clang-format off
#include <bcrypt.h>  // BCryptGenRandom; the program links bcrypt
// clang-format on

namespace quorvel {

// BCryptGenRandom with the system's preferred generator: the documented source of Windows (Vista and later),
// needing no provider to open; RtlGenRandom (advapi32's SystemFunction036) is older and has no declaration
// of its own to rely on.
void fillWithSecureRandomBytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ULONG count = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
        const NTSTATUS status =
            BCryptGenRandom(nullptr, bytes.data() + filled, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            throw std::system_error(static_cast<int>(status), std::system_category(), "BCryptGenRandom");
        }
        filled += count;
    }
}

}  // namespace quorvel
