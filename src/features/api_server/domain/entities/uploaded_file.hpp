#pragma once

#include <exception>
#include <optional>
#include <utility>

#include "src/core/platform/staged_file.hpp"

namespace quorvel {

// The bytes of an uploaded file as the server received them: written to a staged file of the store while
// they arrived (never held whole in memory), or the failure that kept them from being staged, raised
// when the store comes to need them.
class UploadedFile {
  public:
    explicit UploadedFile(StagedFile file) : _file(std::move(file)) {}
    explicit UploadedFile(std::exception_ptr stagingFailure) : _stagingFailure(std::move(stagingFailure)) {}

    // The staged file; throws the failure that kept the bytes from being staged.
    StagedFile& file() {
        if (!_file) {
            std::rethrow_exception(_stagingFailure);
        }
        return *_file;
    }

  private:
    std::optional<StagedFile> _file;
    std::exception_ptr _stagingFailure;
};

}  // namespace quorvel
