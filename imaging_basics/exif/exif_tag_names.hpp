#pragma once

#include <cstdint>
#include <string>

namespace imaging_basics {

// The standard name of a tag of the TIFF and EXIF directories (IFD0, IFD1, the Exif directory), such as
// "Make", "Orientation" or "DateTimeOriginal", as the usual metadata tools spell it; a tag has the same
// name in whichever of these directories it is found. A tag without a name here is named by its number,
// "0x" and four lower-case hexadecimal digits ("0xabcd").
std::string exifTagName(std::uint16_t tag);

}  // namespace imaging_basics
