#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/platform/open_file.hpp"
#include "src/features/api_server/domain/entities/media_entity.hpp"
#include "src/features/api_server/domain/entities/uploaded_file.hpp"

namespace quorvel {

enum class DerivedFile { thumbnail, preview };

// A patient's photos as files in the patient folder. Every call reads the disk afresh; calls block (run
// them on the work pool) and are safe from several threads. User ids arrive percent-decoded; media ids as
// received in the URL (the store decodes them). Failures are logged and raised again.
class IMediaRepository {
  public:
    virtual ~IMediaRepository() = default;
    // Latest mediaDate first.
    virtual std::vector<MediaEntity> listMedia(const std::string& userId, const std::string& patientId) = 0;
    // The file, opened for reading its whole content, or none when it does not exist. Opened rather than
    // read, so that the server can send it without copying it through memory of its own.
    virtual std::optional<OpenFile> getRaw(const std::string& userId, const std::string& patientId,
                                           const std::string& mediaId) = 0;
    virtual std::optional<OpenFile> getPreview(const std::string& userId, const std::string& patientId,
                                               const std::string& mediaId) = 0;
    virtual std::optional<OpenFile> getThumbnail(const std::string& userId, const std::string& patientId,
                                                 const std::string& mediaId) = 0;
    // The whole thumbnail or preview that getThumbnail or getPreview would give, when every name and byte
    // it takes to find and read it is in the system's memory and it is at most maxBytes long. None, at
    // once, in every other case (not in memory, larger, not there, any failure): then the blocking call
    // answers. Never waits on the disk or on a network share, never logs: callable from the threads that
    // serve connections.
    virtual std::optional<std::string> derivedFileFromMemory(const std::string& /*userId*/,
                                                             const std::string& /*patientId*/,
                                                             const std::string& /*mediaId*/, DerivedFile /*kind*/,
                                                             std::uint64_t /*maxBytes*/) noexcept {
        return std::nullopt;
    }
    virtual void deleteMedia(const std::string& userId, const std::string& patientId,
                             const std::string& mediaId) = 0;
    // A staged file in which the bytes of an upload for the user's patients are written while they
    // arrive, to be handed to uploadMedia or uploadEditedMedia (which only rename it into place). Throws
    // the errors of a missing source or user folder.
    virtual StagedFile stageUpload(const std::string& userId) = 0;
    virtual MediaEntity uploadMedia(const std::string& userId, const std::string& patientId, UploadedFile file,
                                    const std::string& mimeType, const std::string& originalFileName) = 0;
    virtual MediaEntity uploadEditedMedia(const std::string& userId, const std::string& patientId,
                                          const std::string& mediaId, UploadedFile file) = 0;
};

}  // namespace quorvel
