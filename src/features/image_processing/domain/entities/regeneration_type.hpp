#pragma once

#include <string>

namespace quorvel {

// Which derived files to make for a photo.
enum class RegenerationType { thumbnail, preview, both };

inline std::string toString(RegenerationType type) {
    switch (type) {
        case RegenerationType::thumbnail:
            return "RegenerationType.thumbnail";
        case RegenerationType::preview:
            return "RegenerationType.preview";
        case RegenerationType::both:
            return "RegenerationType.both";
    }
    return "RegenerationType.both";
}

}  // namespace quorvel
