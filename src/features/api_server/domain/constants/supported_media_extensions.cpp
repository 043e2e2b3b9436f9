/*
 * Tests MIME types and extensions against the fixed lists of accepted media.
 */
#include "src/features/api_server/domain/constants/supported_media_extensions.hpp"

#include <algorithm>

#include "src/core/util/text.hpp"

namespace quorvel {

bool SupportedMediaExtensions::isMimeTypeSupported(std::string_view mimeType) {
    // The whole text must match after lowercasing: IMAGE/JPEG passes, but image/jpeg followed by a
    // parameter does not.
    const std::string lowered = toLowerAscii(mimeType);
    return std::find(supportedMimeTypes.begin(), supportedMimeTypes.end(), lowered) !=
           supportedMimeTypes.end();
}

std::string SupportedMediaExtensions::getExtensionFromMimeType(std::string_view /*mimeType*/) {
    return ".jpg";
}

bool SupportedMediaExtensions::isSupportedExtension(std::string_view extension) {
    return PhotoLibraryLayout::isPhotoExtension(extension);
}

}  // namespace quorvel
