#include "src/features/image_processing/data/imaging/exif_metadata.hpp"

#include <algorithm>
#include <mutex>

#include <exiv2/basicio.hpp>
#include <exiv2/error.hpp>
#include <exiv2/image.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include "imaging_basics/exif/jpeg_exif_segment.hpp"

namespace quorvel {

namespace {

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

// Decodes the Exif segment found by hand, for files the library refuses as a whole (truncated, damaged
// segment structure). Keeps whatever was decoded before an error.
Exiv2::ExifData decodeExifPayload(std::string_view jpeg) {
    Exiv2::ExifData exifData;
    const std::span<const std::uint8_t> payload =
        imaging_basics::searchExifSegment(
            std::span(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()))
            .tiff;
    if (payload.empty()) {
        return exifData;
    }
    try {
        Exiv2::ExifParser::decode(exifData, payload.data(), static_cast<std::uint32_t>(payload.size()));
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
