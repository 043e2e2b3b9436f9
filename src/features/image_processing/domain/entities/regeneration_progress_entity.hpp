#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// One progress event of a regeneration run: photos handled so far (failures included) out of the run's
// total, and their share in percent (0.0 when the total is below 1). `failed` counts the photos among the
// processed ones that failed: their generation raised, or their output is still missing afterwards (a
// photo that no resizer can read).
struct RegenerationProgressEntity {
    std::int64_t processed{0};
    std::int64_t total{0};
    double percentage{0.0};
    std::int64_t failed{0};

    static RegenerationProgressEntity of(std::int64_t processed, std::int64_t total,
                                         std::int64_t failed = 0) {
        return {processed, total,
                total < 1 ? 0.0 : static_cast<double>(processed) / static_cast<double>(total) * 100.0,
                failed};
    }

    friend bool operator==(const RegenerationProgressEntity&, const RegenerationProgressEntity&) = default;

    [[nodiscard]] std::string toString() const {
        return "RegenerationProgressEntity(processed: " + std::to_string(processed) +
               ", total: " + std::to_string(total) + ", percentage: " + std::to_string(percentage) +
               ", failed: " + std::to_string(failed) + ")";
    }
};

// The count before a run: photos found, and of those the photos that lack the output(s) of the requested
// type.
struct RegenerationStats {
    std::int64_t total{0};
    std::int64_t missing{0};

    friend bool operator==(const RegenerationStats&, const RegenerationStats&) = default;
};

}  // namespace quorvel
