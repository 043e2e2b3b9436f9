#include "windows_plugin/process_image_file.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "imaging_basics/orientation_rule.hpp"
#include "windows_plugin/imaging/imaging_factory.hpp"
#include "windows_plugin/platform/files.hpp"

namespace pixmill {

using namespace imaging;

namespace {

constexpr const char* makerQuery = "/app1/ifd/{ushort=271}";
constexpr const char* orientationQuery = "/app1/ifd/{ushort=274}";

// The folder of the output path (up to its last slash or backslash), made when missing: that level only,
// never a folder above it. The output's folder sits in a patient folder (thumb/, preview/), which may have
// been renamed or deleted since the call was made: it is then not brought back, and the call ends with
// hr::pathNotFound. Something that exists under the folder's name is left alone; an answer of the
// existence test other than "not found" (access denied, ...), or another failure to make the folder, is
// hr::fail rather than a guess.
HRESULT ensureOutputFolder(const std::filesystem::path& outputPath) {
    const std::filesystem::path folder = outputFolderOf(outputPath);
    if (folder.empty()) {
        return hr::ok;
    }
    switch (platform::pathState(folder)) {
        case platform::PathState::exists:
            return hr::ok;  // opening the output tells whether it is usable
        case platform::PathState::unknown:
            return hr::fail;  // the folder's state cannot be known (access denied, ...)
        case platform::PathState::missing:
            break;
    }
    const HRESULT result = platform::createFolder(folder);
    return result == hr::pathNotFound || succeeded(result) ? result : hr::fail;
}

// The photo's first frame, turned upright by its EXIF orientation, and its size once turned.
HRESULT openUpright(IImagingFactory& factory, const std::filesystem::path& sourcePath,
                    std::shared_ptr<IBitmapSource>& source, std::uint32_t& width, std::uint32_t& height) {
    std::shared_ptr<IBitmapDecoder> decoder;
    if (const HRESULT result = factory.createDecoderFromFilename(sourcePath, decoder); failed(result)) {
        return result;
    }
    std::shared_ptr<IBitmapFrameDecode> frame;
    if (const HRESULT result = decoder->getFrame(0, frame); failed(result)) {
        return result;
    }
    source = frame;

    // The turn, from the EXIF orientation; without it the image is used as stored.
    if (const auto transform = orientationTransform(*frame)) {
        std::shared_ptr<IBitmapFlipRotator> rotator;
        if (succeeded(factory.createBitmapFlipRotator(rotator)) &&
            succeeded(rotator->initialize(source, *transform))) {
            source = rotator;
        }
    }
    if (const HRESULT result = source->getSize(width, height); failed(result)) {
        return result;
    }

    // Keep the (turned) pixels once made; without it the chain still works.
    if (std::shared_ptr<IBitmapSource> bitmap; succeeded(factory.createBitmapFromSource(source, bitmap))) {
        source = std::move(bitmap);
        return source->getSize(width, height);
    }
    return hr::ok;
}

// The source resized to the given size (the source itself when it has that size already).
HRESULT resized(IImagingFactory& factory, std::shared_ptr<IBitmapSource> source, const ScaledSize& size,
                std::shared_ptr<IBitmapSource>& result) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const HRESULT outcome = source->getSize(width, height); failed(outcome)) {
        return outcome;
    }
    if (width == size.width && height == size.height) {
        result = std::move(source);
        return hr::ok;
    }
    std::shared_ptr<IBitmapScaler> scaler;
    if (const HRESULT outcome = factory.createBitmapScaler(scaler); failed(outcome)) {
        return outcome;
    }
    if (const HRESULT outcome = scaler->initialize(std::move(source), size.width, size.height, size.mode);
        failed(outcome)) {
        return outcome;
    }
    result = std::move(scaler);
    return hr::ok;
}

// Writes the source to outputPath as a JPEG of the given quality, through a temporary file that becomes
// the output only once complete.
HRESULT writeJpeg(IImagingFactory& factory, std::shared_ptr<IBitmapSource> source,
                  const std::filesystem::path& outputPath, std::int32_t jpegQuality) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const HRESULT result = source->getSize(width, height); failed(result)) {
        return result;
    }

    // 24-bit BGR for the encoder.
    std::shared_ptr<IFormatConverter> converter;
    if (const HRESULT result = factory.createFormatConverter(converter); failed(result)) {
        return result;
    }
    if (const HRESULT result = converter->initialize(std::move(source), PixelFormat::bgr24); failed(result)) {
        return result;
    }

    // The output folder (hr::pathNotFound when the folder above it is missing, hr::fail when it cannot be
    // made).
    if (const HRESULT result = ensureOutputFolder(outputPath); failed(result)) {
        return result;
    }

    // The output stream (a temporary file until the commit), the encoder and its frame.
    std::shared_ptr<IOutputStream> stream;
    if (const HRESULT result = factory.createStream(stream); failed(result)) {
        return result;
    }
    if (const HRESULT result = stream->initializeFromFilename(outputPath); failed(result)) {
        return result;
    }
    std::shared_ptr<IBitmapEncoder> encoder;
    if (const HRESULT result = factory.createEncoder(ContainerFormat::jpeg, encoder); failed(result)) {
        return result;
    }
    if (const HRESULT result = encoder->initialize(stream); failed(result)) {
        return result;
    }
    std::shared_ptr<IBitmapFrameEncode> frameEncode;
    std::shared_ptr<IEncoderOptions> options;
    if (const HRESULT result = encoder->createNewFrame(frameEncode, options); failed(result)) {
        return result;
    }

    // The quality, clamped once more; the outcome of the write is not looked at.
    if (options) {
        const std::int32_t quality = jpegQuality < 1 ? 1 : (jpegQuality > 100 ? 100 : jpegQuality);
        options->write("ImageQuality", static_cast<float>(quality) / 100.0f);
    }

    // Encode, then commit: only now does the output appear under its name.
    PixelFormat format = PixelFormat::bgr24;
    if (const HRESULT result = frameEncode->initialize(options.get()); failed(result)) {
        return result;
    }
    if (const HRESULT result = frameEncode->setSize(width, height); failed(result)) {
        return result;
    }
    if (const HRESULT result = frameEncode->setPixelFormat(format); failed(result)) {
        return result;
    }
    if (const HRESULT result = frameEncode->writeSource(*converter); failed(result)) {
        return result;
    }
    if (const HRESULT result = frameEncode->commit(); failed(result)) {
        return result;
    }
    return encoder->commit();
}

// The factory of one call (over WIC it initialises COM on this thread until the call's last object is
// gone) and the photo opened upright (see openUpright).
HRESULT openPhoto(const std::filesystem::path& sourcePath, std::unique_ptr<IImagingFactory>& factory,
                  std::shared_ptr<IBitmapSource>& photo, std::uint32_t& width, std::uint32_t& height) {
    if (const HRESULT result = createImagingFactory(factory); failed(result)) {
        return result;
    }
    return openUpright(*factory, sourcePath, photo, width, height);
}

// A failure here and in the steps below ends the call with its code, unless said otherwise.
HRESULT processImage(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath,
                     std::int32_t maxDimension, std::int32_t jpegQuality) {
    std::unique_ptr<IImagingFactory> factory;
    std::shared_ptr<IBitmapSource> source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const HRESULT result = openPhoto(sourcePath, factory, source, width, height); failed(result)) {
        return result;
    }
    // Scale down when the longest side is above the maximum; never up.
    if (const auto scaled = scaledSize(width, height, maxDimension)) {
        if (const HRESULT result = resized(*factory, source, *scaled, source); failed(result)) {
            return result;
        }
    }
    // Keep the scaled pixels; without it the chain still works.
    if (std::shared_ptr<IBitmapSource> bitmap; succeeded(factory->createBitmapFromSource(source, bitmap))) {
        source = std::move(bitmap);
    }
    return writeJpeg(*factory, std::move(source), outputPath, jpegQuality);
}

HRESULT processImageOutputs(const std::filesystem::path& sourcePath, std::span<const ImageOutput> outputs) {
    if (outputs.empty()) {
        return hr::invalidArgument;
    }
    std::unique_ptr<IImagingFactory> factory;
    std::shared_ptr<IBitmapSource> photo;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (const HRESULT result = openPhoto(sourcePath, factory, photo, width, height); failed(result)) {
        return result;
    }
    // Each output's size, as the photo alone gives it.
    const auto sizeOf = [&](const ImageOutput& output) {
        return scaledSize(width, height, output.maxDimension)
            .value_or(ScaledSize{width, height, InterpolationMode::cubic});
    };

    // The largest output first: the photo is decoded once, at the scale this output needs, and its pixels
    // are kept.
    std::vector<const ImageOutput*> order;
    for (const ImageOutput& output : outputs) {
        order.push_back(&output);
    }
    std::stable_sort(order.begin(), order.end(), [](const ImageOutput* left, const ImageOutput* right) {
        return left->maxDimension > right->maxDimension;
    });
    std::shared_ptr<IBitmapSource> largest;
    if (const HRESULT result = resized(*factory, photo, sizeOf(*order.front()), largest); failed(result)) {
        return result;
    }
    photo.reset();
    std::shared_ptr<IBitmapSource> kept;
    if (const HRESULT result = factory->createKeptBitmap(std::move(largest), kept); failed(result)) {
        return result;
    }
    std::uint32_t keptWidth = 0;
    std::uint32_t keptHeight = 0;
    if (const HRESULT result = kept->getSize(keptWidth, keptHeight); failed(result)) {
        return result;
    }

    // Every output from the kept pixels: the filter is chosen for the resize actually done.
    for (const ImageOutput* output : order) {
        ScaledSize size = sizeOf(*output);
        if (const auto fromKept = scaledSize(keptWidth, keptHeight, output->maxDimension)) {
            size.mode = fromKept->mode;
        }
        std::shared_ptr<IBitmapSource> source;
        if (const HRESULT result = resized(*factory, kept, size, source); failed(result)) {
            return result;
        }
        if (const HRESULT result =
                writeJpeg(*factory, std::move(source), output->outputPath, output->jpegQuality);
            failed(result)) {
            return result;
        }
    }
    return hr::ok;
}

}  // namespace

std::optional<BitmapTransform> orientationTransform(const PropVariant& maker,
                                                    const PropVariant& orientation) {
    const auto* text = std::get_if<std::string>(&maker);
    if (text != nullptr && imaging_basics::isCanonOrNikon(*text)) {
        return std::nullopt;  // these cameras' photos are shown as stored
    }
    const auto* value = std::get_if<std::uint16_t>(&orientation);
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (imaging_basics::uprightTurnDegrees(*value)) {
        case 180:
            return BitmapTransform::rotate180;
        case 90:
            return BitmapTransform::rotate90;
        case 270:
            return BitmapTransform::rotate270;
        default:
            return std::nullopt;  // upright, mirrored or unknown: used as stored
    }
}

std::optional<BitmapTransform> orientationTransform(IBitmapFrameDecode& frame) {
    std::shared_ptr<IMetadataQueryReader> reader;
    if (failed(frame.getMetadataQueryReader(reader)) || !reader) {
        return std::nullopt;
    }
    PropVariant maker;
    if (failed(reader->getMetadataByName(makerQuery, maker))) {
        maker = {};
    }
    PropVariant orientation;
    if (failed(reader->getMetadataByName(orientationQuery, orientation))) {
        orientation = {};
    }
    return orientationTransform(maker, orientation);
}

std::optional<ScaledSize> scaledSize(std::uint32_t width, std::uint32_t height, std::int32_t maxDimension) {
    const std::uint32_t longest = width > height ? width : height;
    if (maxDimension <= 0 || longest <= static_cast<std::uint32_t>(maxDimension)) {
        return std::nullopt;
    }
    const double scale = static_cast<double>(maxDimension) / longest;
    const auto side = [scale](std::uint32_t size) {
        const double rounded = std::round(size * scale);  // halves away from zero
        return rounded < 1.0 ? 1u : static_cast<std::uint32_t>(rounded);
    };
    const bool lessThanHalf = 2 * static_cast<std::uint64_t>(maxDimension) < longest;
    return ScaledSize{side(width), side(height),
                      lessThanHalf ? InterpolationMode::linear : InterpolationMode::cubic};
}

std::filesystem::path outputFolderOf(const std::filesystem::path& outputPath) {
    using Text = std::filesystem::path::string_type;
    const Text& text = outputPath.native();
    const std::size_t separator = text.find_last_of(Text{'/', '\\'});
    return separator == Text::npos ? std::filesystem::path()
                                   : std::filesystem::path(text.substr(0, separator));
}

HRESULT ProcessImageFile(const std::filesystem::path& sourcePath, const std::filesystem::path& outputPath,
                         std::int32_t maxDimension, std::int32_t jpegQuality) noexcept {
    try {
        return processImage(sourcePath, outputPath, maxDimension, jpegQuality);
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    } catch (...) {
        return hr::fail;
    }
}

HRESULT ProcessImageOutputs(const std::filesystem::path& sourcePath,
                            std::span<const ImageOutput> outputs) noexcept {
    try {
        return processImageOutputs(sourcePath, outputs);
    } catch (const std::bad_alloc&) {
        return hr::outOfMemory;
    } catch (...) {
        return hr::fail;
    }
}

}  // namespace pixmill
