/*
 * Fills a span from the kernel's random generator, going on after short reads and interrupted
 * calls until it is full; an empty span makes no call.
 */
#include "src/core/platform/random_bytes.hpp"

#include <cerrno>
#include <cstddef>
#include <system_error>

#include <sys/random.h>

namespace quorvel {

void fillWithSecureRandomBytes(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // Flags 0: waits until the generator has been seeded.
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(n);
    }
}

}  // namespace quorvel
