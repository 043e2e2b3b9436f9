#pragma once

#include <string>

#include "src/features/api_server/domain/entities/user_stats.hpp"

namespace quorvel {

// Per-user counts straight from disk. Blocking; thread-safe. A missing user folder gives 0 and 0.
class IUserStatsRepository {
  public:
    virtual ~IUserStatsRepository() = default;
    virtual UserStats getUserStats(const std::string& userId) = 0;
};

}  // namespace quorvel
