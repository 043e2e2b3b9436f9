#pragma once

#include <array>
#include <string>
#include <string_view>

#include "src/core/photo_library/photo_library_layout.hpp"

namespace quorvel {

// The media the store accepts: JPEG only.
struct SupportedMediaExtensions {
    static constexpr std::array<std::string_view, 1> supportedMimeTypes{"image/jpeg"};
    // Compared after lowercasing; what listing, counting and regeneration treat as photos.
    static constexpr auto supportedExtensions = PhotoLibraryLayout::photoExtensions;

    static bool isMimeTypeSupported(std::string_view mimeType);
    // ".jpg", whatever the type.
    static std::string getExtensionFromMimeType(std::string_view mimeType);
    // True when the lowercased extension (with its dot) is one of supportedExtensions.
    static bool isSupportedExtension(std::string_view extension);
};

}  // namespace quorvel
