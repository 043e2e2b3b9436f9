/*
 * Feeds a request body, piece by piece, to a multipart reader that calls back into this same
 * object, which stages the file part's bytes. The pieces and the end of the body pass through one
 * serial queue, so the parsing state needs no lock. Two kinds of failure are kept apart: bad
 * framing stops the reading and is thrown by takeForm(), while a staging failure travels inside
 * the form as its file. takeForm() reads the state without the queue, so it must wait for finish()
 * to report ready.
 */
#include "src/features/api_server/application/routes/multipart_upload_body.hpp"

namespace quorvel {

MultipartUploadBody::MultipartUploadBody(std::optional<std::string> boundary, std::function<StagedFile()> stage,
                                         Executor executor)
    : _stage(std::move(stage)), _queue(SerialQueue::create(std::move(executor))) {
    if (!boundary) {
        return;
    }
    try {
        _reader.emplace(*boundary, static_cast<MultipartFormDataReader::Receiver&>(*this));
    } catch (...) {
        _malformed = std::current_exception();  // an unusable boundary
    }
}

void MultipartUploadBody::_read(const std::function<void()>& step) {
    if (!_reader || _malformed) {
        return;
    }
    try {
        step();
    } catch (...) {
        _malformed = std::current_exception();
        // The half-written file goes at once instead of waiting for this object's end.
        _partFile.reset();
    }
}

void MultipartUploadBody::consume(std::string piece, std::function<void()> taken) {
    // The captured pointer keeps this object alive until the step has run, so it must be owned by
    // a shared_ptr.
    _queue->post([self = shared_from_this(), piece = std::move(piece), taken = std::move(taken)] {
        self->_read([&] { self->_reader->read(piece); });
        // Called outside _read(), so a dropped piece is still acknowledged.
        taken();
    });
}

void MultipartUploadBody::finish(std::function<void()> ready) {
    _queue->post([self = shared_from_this(), ready = std::move(ready)] {
        self->_read([&] { self->_reader->finish(); });
        ready();
    });
}

MultipartUploadBody::Form MultipartUploadBody::takeForm() {
    if (_malformed) {
        std::rethrow_exception(_malformed);
    }
    return std::move(_form);
}

void MultipartUploadBody::onPartBegin(MultipartPart part) {
    _inFilePart = MultipartFormDataReader::isFilePart(part);
    if (!_inFilePart) {
        return;
    }
    const std::string* contentType = part.header("content-type");
    _form.contentType = contentType ? std::optional<std::string>(*contentType) : std::nullopt;
    if (const auto name = MultipartFormDataReader::fileNameOf(*part.header("content-disposition"))) {
        _form.fileName = std::string(*name);
    }
    _partFile.reset();
    _partFailure = nullptr;
    _partHasContent = false;
}

void MultipartUploadBody::onPartContent(std::string_view bytes) {
    if (!_inFilePart) {
        return;
    }
    // Set before the failure check, so a part that could not be staged is not mistaken for an
    // empty one.
    _partHasContent = true;
    if (_partFailure) {
        return;
    }
    try {
        if (!_partFile) {
            _partFile.emplace(_stage());
        }
        _partFile->append(bytes);
    } catch (...) {
        _partFailure = std::current_exception();  // a full disk, a missing user folder...
        _partFile.reset();
    }
}

void MultipartUploadBody::onPartEnd() {
    if (!_inFilePart) {
        return;
    }
    _inFilePart = false;
    if (!_partHasContent) {
        _form.file.reset();
    } else if (_partFile) {
        // A moved-from optional would still hold a value; the exchange really empties _partFile.
        _form.file.emplace(*std::exchange(_partFile, std::nullopt));
    } else {
        _form.file.emplace(_partFailure);
    }
}

}  // namespace quorvel
