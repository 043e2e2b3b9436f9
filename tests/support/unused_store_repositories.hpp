/*
 * Fills the server's three store interfaces with classes whose calls all throw, so a test can
 * build a server without real storage and notice when a request goes further than expected. Each
 * class has its own message, which tells from the exception which store was reached. The classes
 * keep no state, so one object can serve several threads.
 */
#pragma once

#include <stdexcept>

#include "src/features/api_server/domain/repositories/imedia_repository.hpp"
#include "src/features/api_server/domain/repositories/ipatient_repository.hpp"
#include "src/features/api_server/domain/repositories/iuser_stats_repository.hpp"

namespace quorvel::test {

// Stores for tests of the server that must not reach a store: every call throws std::logic_error, which
// a handler turns into its 500 answer and the test then sees. A test's fake may derive from one and give
// the few calls it needs.
class UnusedPatientRepository : public IPatientRepository {
  public:
    // No override needs a return statement, since _fail() never returns.
    std::vector<std::string> getAllUserIds() override { _fail(); }
    void initUser(const std::string&) override { _fail(); }
    std::vector<PatientEntity> getAllPatients(const std::string&) override { _fail(); }
    std::optional<PatientEntity> getPatientById(const std::string&, const std::string&) override { _fail(); }
    PatientEntity createPatient(const std::string&, const std::string&, const std::string&) override {
        _fail();
    }
    PatientEntity updatePatient(const std::string&, const std::string&, const std::string&,
                                const std::string&) override {
        _fail();
    }
    void deletePatient(const std::string&, const std::string&) override { _fail(); }
    std::int64_t migratePatientFolders(const std::string&) override { _fail(); }

  private:
    // Marked noreturn so that the overrides with a result compile without a made-up value. Being
    // private, it serves this class only; a derived fake inherits the throwing behaviour for each
    // call it does not override.
    [[noreturn]] static void _fail() { throw std::logic_error("the patient store is not used in this test"); }
};

// Left open for derivation like the patient store: a fake that overrides only getRaw, for example,
// still throws on listMedia or deleteMedia.
class UnusedMediaRepository : public IMediaRepository {
  public:
    std::vector<MediaEntity> listMedia(const std::string&, const std::string&) override { _fail(); }
    std::optional<OpenFile> getRaw(const std::string&, const std::string&, const std::string&) override {
        _fail();
    }
    std::optional<OpenFile> getPreview(const std::string&, const std::string&, const std::string&) override {
        _fail();
    }
    std::optional<OpenFile> getThumbnail(const std::string&, const std::string&,
                                         const std::string&) override {
        _fail();
    }
    void deleteMedia(const std::string&, const std::string&, const std::string&) override { _fail(); }
    // Throws before any staged file exists, so an upload that gets this far leaves nothing from
    // this store to clean up.
    StagedFile stageUpload(const std::string&) override { _fail(); }
    // The uploaded file is taken by value, so the parameter is destroyed as the exception leaves
    // the call.
    MediaEntity uploadMedia(const std::string&, const std::string&, UploadedFile, const std::string&,
                            const std::string&) override {
        _fail();
    }
    MediaEntity uploadEditedMedia(const std::string&, const std::string&, const std::string&,
                                  UploadedFile) override {
        _fail();
    }

  private:
    [[noreturn]] static void _fail() { throw std::logic_error("the media store is not used in this test"); }
};

// With a single call to refuse, it throws directly instead of through a helper.
class UnusedUserStatsRepository final : public IUserStatsRepository {
  public:
    UserStats getUserStats(const std::string&) override {
        throw std::logic_error("the statistics store is not used in this test");
    }
};

}  // namespace quorvel::test
