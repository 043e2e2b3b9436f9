#pragma once

#include <cstdint>
#include <string_view>

namespace imaging_basics {

// Whether a photo's camera maker (the EXIF Make text of IFD0) is Canon or Nikon: the text contains
// "canon" or "nikon" in any letter case, anywhere ("NIKON CORPORATION", "Canon"). A text that matches is
// at least five characters long. The thumbnails of these makers' photos keep the photo's stored layout:
// the native pipeline does not turn them, the in-process resizer turns them back after its decoder has
// shown them upright.
bool isCanonOrNikon(std::string_view maker) noexcept;

// The clockwise turn, in degrees, that shows a photo of this EXIF orientation upright: 180 for 3, 90 for
// 6, 270 for 8. 0 for every other value: upright (1), the mirrored orientations (2, 4, 5, 7), which the
// thumbnails' turns leave alone, and values outside the standard.
int uprightTurnDegrees(std::int64_t orientation) noexcept;

}  // namespace imaging_basics
