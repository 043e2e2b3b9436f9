/*
 * Holds one patient's names, last change and photo count; equality covers every field, so two
 * readings of the same patient differ once its date or count changes.
 */
#pragma once

#include <cstdint>
#include <string>

#include "src/core/time/date_time.hpp"
#include "src/core/util/json.hpp"

namespace quorvel {

struct PatientEntity {
    std::string id;
    std::string firstName;
    std::string lastName;
    DateTime lastModifiedDate;
    std::int64_t photosCount{0};

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] std::string toString() const;
    friend bool operator==(const PatientEntity&, const PatientEntity&) = default;
};

}  // namespace quorvel
