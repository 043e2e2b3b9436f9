#pragma once

#include <memory>

#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel {

// The resizer of this process, which makes the files when the native plugin cannot: the portable one
// (libjpeg-turbo, the photo's EXIF data kept), or on Windows the plugin's pipeline over WIC.
[[nodiscard]] std::unique_ptr<IImageResizerRepository> makeInProcessImageResizer();

}  // namespace quorvel
