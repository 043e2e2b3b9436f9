#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/platform/open_file.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/image_processing/data/imaging/jpeg_encoder.hpp"
#include "src/features/image_processing/data/imaging/nearest_neighbour.hpp"
#include "src/features/image_processing/data/imaging/scratch_buffer.hpp"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// The photo's bytes. A FIFO or a device named like a photo is no photo: it is turned away at once, never
// waited on.
std::string readWholeFile(const std::string& path) {
    const auto file = OpenFile::openRegular(pathFromUtf8(path));
    if (!file) {
        throw InvalidStateError("Cannot open file: " + path);
    }
    return file->readAll();
}

// Gives back an oversized decode buffer once the photo is written.
struct ScratchTrim {
    ScratchTrim() = default;
    ScratchTrim(const ScratchTrim&) = delete;
    ScratchTrim& operator=(const ScratchTrim&) = delete;
    ~ScratchTrim() { ScratchBuffer::trimThisThread(); }
};

}  // namespace

bool PortableImageResizerRepository::resizeAndRotateToFile(const std::string& outputPath, int quality,
                                                           std::optional<std::string_view> sourceBytes,
                                                           const std::string& sourcePath, int maxWidth,
                                                           int maxHeight) {
    try {
        if (maxWidth < 1 || maxHeight < 1) {
            return false;
        }
        const ScratchTrim trim;
        const int degrees = _computeRotationDegrees(sourcePath);
        const DecodedJpeg source = _obtainSourceImage(sourceBytes, sourcePath);
        const RasterImage image = _resizeAndRotateImage(degrees, source.image, maxWidth, maxHeight);
        const std::string jpeg = JpegEncoder::encode(image, quality, source.exifData);
        const fs::path output = pathFromUtf8(outputPath);
        if (output.has_parent_path()) {
            createFolderLevel(output.parent_path());
        }
        // Made again from the photo when lost: the content is flushed (never a torn file under its name),
        // the folder is not.
        writeFileAtomically(output, jpeg, StagedFile::Target::replaceExisting, Durability::content);
        return true;
    } catch (...) {
        return false;
    }
}

int PortableImageResizerRepository::_computeRotationDegrees(const std::string& sourcePath) const {
    const fs::path source = pathFromUtf8(sourcePath);
    std::error_code error;
    return fs::is_regular_file(source, error) ? _exifHelper.getRotationToApply(source) : 0;
}

DecodedJpeg PortableImageResizerRepository::_obtainSourceImage(std::optional<std::string_view> sourceBytes,
                                                               const std::string& sourcePath) {
    if (sourceBytes) {
        try {
            return JpegDecoder::decode(*sourceBytes);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            throw InvalidStateError("Failed to decode cached image");
        }
    }
    const std::string bytes = readWholeFile(sourcePath);
    try {
        return JpegDecoder::decode(bytes);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw InvalidStateError("Failed to decode image: " + sourcePath);
    }
}

RasterImage PortableImageResizerRepository::_resizeAndRotateImage(int degrees, const OrientedView& image,
                                                                  int maxWidth, int maxHeight) {
    return _applyRotation(_resizeImage(image, maxWidth, maxHeight), degrees);
}

RasterImage PortableImageResizerRepository::_resizeImage(const OrientedView& image, int maxWidth,
                                                         int maxHeight) {
    const int width = image.width();
    const int height = image.height();
    if (width <= maxWidth && height <= maxHeight) {
        return resampleNearest(image, width, height);
    }
    const double scale =
        std::min(static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height);
    // std::lround rounds halves away from zero. A very elongated photo keeps at least one pixel per side.
    const auto newWidth = static_cast<int>(std::max(1L, std::lround(width * scale)));
    const auto newHeight = static_cast<int>(std::max(1L, std::lround(height * scale)));
    return resampleNearest(image, newWidth, newHeight);
}

RasterImage PortableImageResizerRepository::_applyRotation(RasterImage image, int degrees) {
    const int turn = ((degrees % 360) + 360) % 360;
    // A quarter turn clockwise is how orientation 6 is shown, a half turn orientation 3, and a quarter
    // turn counter-clockwise orientation 8.
    int orientation = 1;
    switch (turn) {
        case 90:
            orientation = 6;
            break;
        case 180:
            orientation = 3;
            break;
        case 270:
            orientation = 8;
            break;
        default:
            return image;
    }
    const OrientedView turned(viewOf(image), orientation);
    return resampleNearest(turned, turned.width(), turned.height());
}

}  // namespace quorvel
