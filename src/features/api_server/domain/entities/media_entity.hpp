#pragma once

#include <cstdint>
#include <string>

#include "src/core/time/date_time.hpp"
#include "src/core/util/json.hpp"

namespace quorvel {

struct MediaEntity {
    std::string id;  // the photo's file name in its medias folder
    std::string mimeType;
    std::int64_t size{0};
    DateTime mediaDate;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] std::string toString() const;
    friend bool operator==(const MediaEntity&, const MediaEntity&) = default;
};

}  // namespace quorvel
