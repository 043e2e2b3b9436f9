#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/features/image_processing/domain/repositories/iimage_resizer_repository.hpp"

namespace quorvel::test {

// Records every call and answers with a fixed result, or runs a given action instead.
class FakeImageResizer final : public IImageResizerRepository {
  public:
    struct Call {
        std::string outputPath;
        int quality;
        std::optional<std::string> sourceBytes;
        std::string sourcePath;
        int maxWidth;
        int maxHeight;
        bool operator==(const Call&) const = default;
    };

    explicit FakeImageResizer(bool result = true) : _result(result) {}

    bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight) override {
        Call call{outputPath, quality,  sourceBytes ? std::optional<std::string>(*sourceBytes) : std::nullopt,
                  sourcePath, maxWidth, maxHeight};
        {
            std::lock_guard lock(_mutex);
            _calls.push_back(call);
        }
        return action ? action(call) : _result;
    }

    // Several outputs at once: recorded, answered with severalResult.
    struct SeveralCall {
        std::vector<ResizedFile> outputs;
        std::optional<std::string> sourceBytes;
        std::string sourcePath;
        bool operator==(const SeveralCall&) const = default;
    };

    bool resizeAndRotateToFiles(std::span<const ResizedFile> outputs,
                                std::optional<std::string_view> sourceBytes,
                                const std::string& sourcePath) override {
        std::lock_guard lock(_mutex);
        _severalCalls.push_back({{outputs.begin(), outputs.end()},
                                 sourceBytes ? std::optional<std::string>(*sourceBytes) : std::nullopt,
                                 sourcePath});
        return severalResult;
    }

    [[nodiscard]] std::vector<Call> calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }

    [[nodiscard]] std::vector<SeveralCall> severalCalls() const {
        std::lock_guard lock(_mutex);
        return _severalCalls;
    }

    // The answer to several outputs at once (false: the caller makes them one by one).
    bool severalResult{false};

    // When set, answers every call instead of the fixed result (it may throw).
    std::function<bool(const Call&)> action;

  private:
    bool _result;
    mutable std::mutex _mutex;
    std::vector<Call> _calls;
    std::vector<SeveralCall> _severalCalls;
};

}  // namespace quorvel::test
