#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/photo_library/photo_library_layout.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/image_processing/domain/repositories/iimage_processing_repository.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {

// Names thumbnails and previews as the real repository does and "makes" them by writing
// "thumbnail of " / "preview of " followed by the bytes it was given (or the file's bytes), so tests can
// tell from which version they were made. Records every generation; can be told to fail.
class FakeImageProcessingRepository final : public IImageProcessingRepository {
  public:
    struct Call {
        std::optional<std::string> bytes;
        std::string mediaPath;
        RegenerationType type;
    };

    [[nodiscard]] std::string getThumbnailFileName(const std::string& fileName) const override {
        return PhotoLibraryLayout::thumbnailFileName(fileName);
    }
    [[nodiscard]] std::string getPreviewFileName(const std::string& fileName) const override {
        return PhotoLibraryLayout::previewFileName(fileName);
    }
    [[nodiscard]] std::string getThumbnailPathFromMediaPath(const std::string& mediaPath) const override {
        return utf8Of(PhotoLibraryLayout::thumbnailPathOfPhoto(pathFromUtf8(mediaPath)));
    }
    [[nodiscard]] std::string getPreviewPathFromMediaPath(const std::string& mediaPath) const override {
        return utf8Of(PhotoLibraryLayout::previewPathOfPhoto(pathFromUtf8(mediaPath)));
    }

    void generateThumbnailAndPreview(std::optional<std::string_view> bytes, const std::string& mediaPath,
                                     RegenerationType type) override {
        if (beforeGenerating) {
            beforeGenerating(mediaPath);
        }
        {
            std::lock_guard lock(_mutex);
            _calls.push_back({bytes ? std::optional<std::string>(*bytes) : std::nullopt, mediaPath, type});
            if (_failure) {
                std::rethrow_exception(_failure);
            }
        }
        if (!std::filesystem::is_regular_file(pathFromUtf8(mediaPath))) {
            throw InvalidStateError("Source image not found: " + mediaPath);
        }
        const std::string source = bytes ? std::string(*bytes) : readFile(pathFromUtf8(mediaPath));
        if (type != RegenerationType::preview) {
            writeFile(pathFromUtf8(getThumbnailPathFromMediaPath(mediaPath)), "thumbnail of " + source);
        }
        if (type != RegenerationType::thumbnail) {
            writeFile(pathFromUtf8(getPreviewPathFromMediaPath(mediaPath)), "preview of " + source);
        }
    }

    // Called first by every generation, on the generating thread (to hold it up, say). Set it before use.
    std::function<void(const std::string& mediaPath)> beforeGenerating;

    void failWith(std::exception_ptr failure) {
        std::lock_guard lock(_mutex);
        _failure = std::move(failure);
    }
    [[nodiscard]] std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }

  private:
    mutable std::mutex _mutex;
    std::vector<Call> _calls;
    std::exception_ptr _failure;
};

}  // namespace quorvel::test
