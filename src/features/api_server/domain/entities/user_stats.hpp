/*
 * Carries a user's patient and photo counts, both zero until set.
 */
#pragma once

#include <cstdint>

namespace quorvel {

struct UserStats {
    std::int64_t patientsCount{0};
    std::int64_t photosCount{0};

    friend bool operator==(const UserStats&, const UserStats&) = default;
};

}  // namespace quorvel
