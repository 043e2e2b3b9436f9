#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/core/async/executor.hpp"
#include "src/core/async/serial_queue.hpp"
#include "src/core/platform/staged_file.hpp"
#include "src/features/api_server/infrastructure/http/multipart_form_data_reader.hpp"
#include "src/features/api_server/infrastructure/http/request_body_sink.hpp"
#include "src/features/api_server/domain/entities/uploaded_file.hpp"

namespace quorvel {

// The body of a photo upload (a multipart form) read as it arrives, one piece after another on the
// executor (the work pool): the content of the form's file part goes straight into a staged file of the
// store, the other parts are read and dropped. An upload holds a few pieces of memory whatever its size;
// a client gone mid-body leaves no file (the staged file goes with this object).
class MultipartUploadBody final : public IRequestBodySink,
                                  private MultipartFormDataReader::Receiver,
                                  public std::enable_shared_from_this<MultipartUploadBody> {
  public:
    // What the form held, as the upload routes read it.
    struct Form {
        // The content of the last file part; none when there is no file part or the last one is empty.
        std::optional<UploadedFile> file;
        // The last file part's content type, and the last file name that a file part gave.
        std::optional<std::string> contentType;
        std::optional<std::string> fileName;
    };

    // boundary: from the request's Content-Type, none when the request is no multipart form (the body is
    // then dropped). stage gives the staged file for a file part's content; its failure is kept and
    // raised by the store when it needs the file.
    MultipartUploadBody(std::optional<std::string> boundary, std::function<StagedFile()> stage, Executor executor);

    void consume(std::string piece, std::function<void()> taken) override;
    void finish(std::function<void()> ready) override;

    // Whether the request is a multipart form at all.
    [[nodiscard]] bool isMultipart() const noexcept { return _reader.has_value() || _malformed != nullptr; }

    // The form, once finish() is ready. Throws InvalidArgumentError for a body that does not follow the
    // multipart framing. Only once.
    Form takeForm();

  private:
    void onPartBegin(MultipartPart part) override;
    void onPartContent(std::string_view bytes) override;
    void onPartEnd() override;
    void _read(const std::function<void()>& step);

    std::function<StagedFile()> _stage;
    std::shared_ptr<SerialQueue> _queue;
    std::optional<MultipartFormDataReader> _reader;
    std::exception_ptr _malformed;  // the reader's refusal; the rest of the body is dropped

    Form _form;
    bool _inFilePart{false};
    std::optional<StagedFile> _partFile;  // the content of the file part being read
    std::exception_ptr _partFailure;      // why it could not be staged
    bool _partHasContent{false};
};

}  // namespace quorvel
