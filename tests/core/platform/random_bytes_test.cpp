#include "src/core/platform/random_bytes.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Every byte is drawn, to the last one: in 64 KiB of random bytes about 256 are zero, and a run of 64 zeros
// never happens by chance; two draws never agree.
TEST(RandomBytes, FillsTheWholeSpanAfreshAtEachCall) {
    std::vector<std::uint8_t> first(64 * 1024, 0);
    std::vector<std::uint8_t> second(first.size(), 0);
    fillWithSecureRandomBytes(first);
    fillWithSecureRandomBytes(second);
    for (const auto* bytes : {&first, &second}) {
        EXPECT_LT(std::count(bytes->begin(), bytes->end(), 0), 1024);
        EXPECT_FALSE(std::all_of(bytes->end() - 64, bytes->end(), [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_NE(first, second);
    EXPECT_NO_THROW(fillWithSecureRandomBytes({}));
}

}  // namespace
}  // namespace quorvel
