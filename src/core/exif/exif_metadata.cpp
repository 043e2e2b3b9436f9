#include "src/core/exif/exif_metadata.hpp"

#include <algorithm>
#include <mutex>

#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/image.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "src/core/platform/open_file.hpp"

namespace quorvel {

namespace {

using namespace std::string_view_literals;

// The metadata segments of a JPEG sit before its image data; a file whose metadata lies further in than
// this is not worth reading.
constexpr std::size_t maxMetadataPrefix = 4 * 1024 * 1024;

void lockXmpToolkit(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

// Once per process: mute the library's console messages and set up the XMP toolkit (the one part of the
// library that needs an explicit, thread-safe initialisation before use from several threads).
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        static std::recursive_mutex xmpMutex;
        Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpMutex);
    });
}

const Exiv2::byte* asBytes(std::string_view bytes) {
    return reinterpret_cast<const Exiv2::byte*>(bytes.data());
}

unsigned byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

// The TIFF structure inside the first Exif APP1 segment of a JPEG, cut to the bytes present (a file
// truncated inside the segment keeps what precedes the cut). Empty when there is none.
std::string_view findExifPayload(std::string_view jpeg) {
    if (jpeg.size() < 4 || byteAt(jpeg, 0) != 0xFF || byteAt(jpeg, 1) != 0xD8) {
        return {};
    }
    std::size_t position = 2;
    while (position + 4 <= jpeg.size()) {
        if (byteAt(jpeg, position) != 0xFF) {
            return {};
        }
        const unsigned marker = byteAt(jpeg, position + 1);
        if (marker == 0xFF) {  // fill byte
            ++position;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
            position += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {  // image data or end: no metadata beyond
            return {};
        }
        const std::size_t length = (byteAt(jpeg, position + 2) << 8) | byteAt(jpeg, position + 3);
        if (length < 2) {
            return {};
        }
        const std::size_t start = position + 4;
        const std::size_t end = std::min(position + 2 + length, jpeg.size());
        if (marker == 0xE1) {
            const std::string_view segment = jpeg.substr(start, end - start);
            if (segment.starts_with("Exif\0\0"sv)) {
                return segment.substr(6);
            }
        }
        position += 2 + length;
    }
    return {};
}

// Decodes the Exif segment found by hand, for files the library refuses as a whole (truncated, damaged
// segment structure). Keeps whatever was decoded before an error.
Exiv2::ExifData decodeExifPayload(std::string_view jpeg) {
    Exiv2::ExifData exifData;
    const std::string_view payload = findExifPayload(jpeg);
    if (payload.empty()) {
        return exifData;
    }
    try {
        Exiv2::ExifParser::decode(exifData, asBytes(payload), static_cast<std::uint32_t>(payload.size()));
    } catch (...) {
        // keep what was decoded
    }
    return exifData;
}

template <typename Open>
bool readWithLibrary(Open open, Exiv2::ExifData& exifData) {
    try {
        auto image = open();
        if (image.get() == nullptr) {
            return false;
        }
        image->readMetadata();
        exifData = image->exifData();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

Exiv2::ExifData ExifMetadata::readFromBytes(std::string_view bytes) noexcept {
    try {
        initialiseLibrary();
        Exiv2::ExifData exifData;
        if (!bytes.empty() &&
            readWithLibrary(
                [&] { return Exiv2::ImageFactory::open(asBytes(bytes), static_cast<long>(bytes.size())); },
                exifData)) {
            return exifData;
        }
        return decodeExifPayload(bytes);
    } catch (...) {
        return {};
    }
}

Exiv2::ExifData ExifMetadata::readFromFile(const std::filesystem::path& path) noexcept {
    try {
        // Opened without waiting (a FIFO named like a photo is turned away), and read only as far as the
        // metadata of a JPEG goes: its segments come before the image data.
        const auto file = OpenFile::openRegular(path);
        return file ? readFromBytes(file->readFirst(maxMetadataPrefix)) : Exiv2::ExifData();
    } catch (...) {
        return {};
    }
}

std::string ExifMetadata::writeIntoJpeg(std::string_view jpeg, const Exiv2::ExifData& exifData) {
    initialiseLibrary();
    auto image = Exiv2::ImageFactory::open(asBytes(jpeg), static_cast<long>(jpeg.size()));
    if (image.get() == nullptr) {
        throw Exiv2::Error(Exiv2::kerNotAnImage, "JPEG");
    }
    image->setExifData(exifData);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::DataBuf data = io.read(io.size());
    io.close();
    return {reinterpret_cast<const char*>(data.pData_), static_cast<std::size_t>(data.size_)};
}

}  // namespace quorvel
