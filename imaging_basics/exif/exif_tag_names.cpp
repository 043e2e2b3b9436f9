/*
 * Maps a tag number to its name by binary search in a constant table, and falls back to the number
 * in hexadecimal when the table has no such tag. The table holds string views of literals, so it
 * needs no set-up at run time, and each call returns its own string. The search is right only
 * while the table stays in ascending order, which is checked when the code is compiled. One table
 * serves all directories, so the caller has to tell apart equal tags found in different ones.
 */
#include "imaging_basics/exif/exif_tag_names.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace imaging_basics {

namespace {

using TagName = std::pair<std::uint16_t, std::string_view>;

// By number. The TIFF tags of IFD0 and IFD1, then the Exif directory's.
constexpr std::array tagNames = std::to_array<TagName>({
    {0x00fe, "NewSubfileType"},
    {0x00ff, "SubfileType"},
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x010a, "FillOrder"},
    {0x010d, "DocumentName"},
    {0x010e, "ImageDescription"},
    {0x010f, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x011a, "XResolution"},
    {0x011b, "YResolution"},
    {0x011c, "PlanarConfiguration"},
    {0x0128, "ResolutionUnit"},
    {0x012d, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013b, "Artist"},
    {0x013c, "HostComputer"},
    {0x013e, "WhitePoint"},
    {0x013f, "PrimaryChromaticities"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x02bc, "XMLPacket"},
    {0x4746, "Rating"},
    {0x4749, "RatingPercent"},
    {0x8298, "Copyright"},
    {0x829a, "ExposureTime"},
    {0x829d, "FNumber"},
    {0x83bb, "IPTCNAA"},
    {0x8649, "ImageResources"},
    {0x8769, "ExifTag"},
    {0x8773, "InterColorProfile"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPSTag"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x8830, "SensitivityType"},
    {0x8831, "StandardOutputSensitivity"},
    {0x8832, "RecommendedExposureIndex"},
    {0x8833, "ISOSpeed"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920a, "FocalLength"},
    {0x9214, "SubjectArea"},
    {0x927c, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0x9c9b, "XPTitle"},
    {0x9c9c, "XPComment"},
    {0x9c9d, "XPAuthor"},
    {0x9c9e, "XPKeywords"},
    {0x9c9f, "XPSubject"},
    {0xa000, "FlashpixVersion"},
    {0xa001, "ColorSpace"},
    {0xa002, "PixelXDimension"},
    {0xa003, "PixelYDimension"},
    {0xa004, "RelatedSoundFile"},
    {0xa005, "InteroperabilityTag"},
    {0xa20b, "FlashEnergy"},
    {0xa20e, "FocalPlaneXResolution"},
    {0xa20f, "FocalPlaneYResolution"},
    {0xa210, "FocalPlaneResolutionUnit"},
    {0xa214, "SubjectLocation"},
    {0xa215, "ExposureIndex"},
    {0xa217, "SensingMethod"},
    {0xa300, "FileSource"},
    {0xa301, "SceneType"},
    {0xa302, "CFAPattern"},
    {0xa401, "CustomRendered"},
    {0xa402, "ExposureMode"},
    {0xa403, "WhiteBalance"},
    {0xa404, "DigitalZoomRatio"},
    {0xa405, "FocalLengthIn35mmFilm"},
    {0xa406, "SceneCaptureType"},
    {0xa407, "GainControl"},
    {0xa408, "Contrast"},
    {0xa409, "Saturation"},
    {0xa40a, "Sharpness"},
    {0xa40b, "DeviceSettingDescription"},
    {0xa40c, "SubjectDistanceRange"},
    {0xa420, "ImageUniqueID"},
    {0xa430, "CameraOwnerName"},
    {0xa431, "BodySerialNumber"},
    {0xa432, "LensSpecification"},
    {0xa433, "LensMake"},
    {0xa434, "LensModel"},
    {0xa435, "LensSerialNumber"},
    {0xa500, "Gamma"},
    {0xc4a5, "PrintImageMatching"},
});

// A new tag put in the wrong place stops the build here instead of making lookups miss. Two equal
// numbers side by side would still pass, and the search would then return the first of them.
static_assert(std::is_sorted(tagNames.begin(), tagNames.end(),
                             [](const TagName& a, const TagName& b) { return a.first < b.first; }));

}  // namespace

// Does not fail for an unknown tag: any 16-bit value gives a non-empty name, which callers can use
// as part of a key.
std::string exifTagName(std::uint16_t tag) {
    // Finds the first entry whose number is not below the tag, which need not be the tag itself.
    // For 0x0104 it stops at 0x0106, the next number in the table; for 0xffff it reaches the end.
    const auto found =
        std::lower_bound(tagNames.begin(), tagNames.end(), tag,
                         [](const TagName& entry, std::uint16_t wanted) { return entry.first < wanted; });
    // The end must be tested before the entry is read, and the number compared, or 0x0104 would
    // get the name of 0x0106.
    if (found != tagNames.end() && found->first == tag) {
        return std::string(found->second);
    }
    // Room for "0x", four digits and the final NUL. A 16-bit tag never needs more than four
    // digits, and the padding keeps small numbers at the same width: 5 becomes "0x0005".
    char number[7];
    std::snprintf(number, sizeof number, "0x%04x", static_cast<unsigned>(tag));
    return number;
}

}  // namespace imaging_basics
