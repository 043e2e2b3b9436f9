#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/util/open_file.hpp"
#include "src/features/api_server/domain/entities/media_entity.hpp"
#include "src/features/api_server/domain/entities/uploaded_file.hpp"

namespace quorvel {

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
