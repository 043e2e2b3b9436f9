/*
 * Checks how the media store lists, dates, finds and deletes a patient's photos on a real folder
 * tree. The tests lay out files by hand in medias, edited, thumb and preview, call the store, then
 * compare what it returns, what is left on disk and what was logged. A photo's id is its file
 * name, percent-decoded once, and the names of its thumbnail and preview are derived from it.
 * Those two are given out while the photo or its edited version exists. Lookups from memory depend
 * on order: they answer after a blocking call has found the patient folder.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "src/core/util/percent_decoding.hpp"
#include "src/core/util/utf8_path.hpp"
#include "tests/features/api_server/data/repositories/media_store_fixture.hpp"
#include "tests/support/fifo.hpp"

namespace quorvel::test {
namespace {

using ReadingTest = MediaStoreTest;

// The file clock may count from another epoch than the system clock, so the date goes through
// from_sys instead of being used as a file time directly.
void setModificationTime(const fs::path& path, DateTime date) {
    const auto sys =
        std::chrono::system_clock::time_point(std::chrono::microseconds(date.microsecondsSinceEpoch()));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// Keeps the order of the listing, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<MediaEntity>& media) {
    std::vector<std::string> result;
    for (const auto& entity : media) {
        result.push_back(entity.id);
    }
    return result;
}

TEST_F(ReadingTest, APatientWithoutMediasHasNoPhotos) {
    EXPECT_TRUE(store.listMedia(user, patientId).empty());
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "a_1.jpg")), std::nullopt);
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), std::nullopt);
    // With no medias folder there is nothing to delete, which is not a failure; the check below
    // shows that neither reading nor deleting creates the folder.
    EXPECT_NO_THROW(store.deleteMedia(user, patientId, "a_1.jpg"));
    EXPECT_FALSE(fs::exists(medias()));
}

TEST_F(ReadingTest, ListsOnlyJpegFilesDirectlyInMedias) {
    // The extension counts whatever its letter case, and both .jpg and .jpeg are accepted; a .png
    // is left out.
    writeFile(medias() / "a_1000.JPG", "aaaa");
    writeFile(medias() / "b_2000.jpeg", "bb");
    writeFile(medias() / "c_3000.png", "c");
    // A folder is not listed even when its name looks like a photo's.
    fs::create_directories(medias() / "d_4000.jpg");
    writeFile(medias() / "sub" / "e_5000.jpg", "e");
    // Contains .JPG but ends in .tmp, so a partly written file does not show up as a photo.
    writeFile(medias() / ".a_1000.JPG.1a2b3c4d.tmp", "partial");
    // For std::filesystem a name that starts with its only dot is all stem and has no extension.
    writeFile(medias() / ".jpg", "no extension");
    writeFile(patient / "edited" / "f_6000.jpg", "f");
    writeFile(patient / "thumb" / "a_1000_thumb.JPG", "t");

    const auto media = store.listMedia(user, patientId);
    // The photo dated 2000 ms comes before the one dated 1000 ms, the reverse of the order in
    // which they were written.
    ASSERT_EQ(ids(media), (std::vector<std::string>{"b_2000.jpeg", "a_1000.JPG"}));
    // The size is the two bytes of "bb", the date is the number in the name, and .jpeg gives the
    // same media type as .JPG.
    EXPECT_EQ(media[0],
              (MediaEntity{"b_2000.jpeg", "image/jpeg", 2, DateTime::fromMillisecondsSinceEpoch(2000)}));
    EXPECT_EQ(media[1],
              (MediaEntity{"a_1000.JPG", "image/jpeg", 4, DateTime::fromMillisecondsSinceEpoch(1000)}));
}

TEST_F(ReadingTest, DatesPhotosByTheNumberInTheirNameElseByTheirFileTime) {
#ifdef _WIN32  // mingw-w64's std::filesystem sets file times to the second
    const DateTime fileTime = localTime(2024, 5, 17, 14, 3, 22, 0);
#else
    const DateTime fileTime = localTime(2024, 5, 17, 14, 3, 22, 500);
#endif
    const std::vector<std::string> names = {
        "IMG_1_1700000000000.jpg",            // the digits after the last underscore
        "IMG_20230517_142231.jpg",            // hand-copied: 142231 ms after the epoch
        "photo.jpg",                          // no number: the file time
        "IMG_1_99999999999999999999999.jpg",  // too many digits for 64 bits: the file time too
        "holiday_12a.jpg",                    // not only digits
        "x_.jpg",
    };
    for (const auto& name : names) {
        writeFile(medias() / name, name);
        // Set after the write, because writing the file would change its time again.
        setModificationTime(medias() / name, fileTime);
    }
    std::map<std::string, DateTime> dates;
    for (const auto& entity : store.listMedia(user, patientId)) {
        dates.emplace(entity.id, entity.mediaDate);
    }
    EXPECT_EQ(dates.at("IMG_1_1700000000000.jpg"), DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000));
    // Only the digits after the last underscore count, so the part that looks like a day is
    // ignored: 142231 ms is 2 minutes 22.231 seconds after the epoch.
    EXPECT_EQ(dates.at("IMG_20230517_142231.jpg"), DateTime::fromMillisecondsSinceEpoch(142'231));
    // The number counts from the epoch in UTC, but the resulting date is given as a local one.
    EXPECT_FALSE(dates.at("IMG_20230517_142231.jpg").isUtc());
    for (const char* byFileTime :
         {"photo.jpg", "IMG_1_99999999999999999999999.jpg", "holiday_12a.jpg", "x_.jpg"}) {
        SCOPED_TRACE(byFileTime);
        // Outside Windows the file time has 500 ms in it, so this also shows that fractions of a
        // second are kept.
        EXPECT_EQ(dates.at(byFileTime), fileTime);
    }
}

TEST_F(ReadingTest, ListsTheLatestFirst) {
    writeFile(medias() / "b_20000.jpg", "b");
    writeFile(medias() / "c_30000.jpg", "c");
    writeFile(medias() / "a_10000.jpg", "a");
    writeFile(medias() / "hand.jpg", "h");
    // 25000 lies between the numbers of c and b, so photos dated by file time and photos dated by
    // name must be sorted together.
    setModificationTime(medias() / "hand.jpg", DateTime::fromMillisecondsSinceEpoch(25000));
    EXPECT_EQ(ids(store.listMedia(user, patientId)),
              (std::vector<std::string>{"c_30000.jpg", "hand.jpg", "b_20000.jpg", "a_10000.jpg"}));
}

TEST_F(ReadingTest, ANameBeyondTheDateRangeFailsTheListing) {
    writeFile(medias() / "a_1000.jpg", "a");
    // One millisecond past the limit of 8,640,000,000,000,000 ms, which is 100,000,000 days of
    // 86,400,000 ms. A single such name makes the whole listing throw; it is not skipped, nor
    // dated by its file time as a number too long for 64 bits is.
    writeFile(medias() / "far_8640000000000001.jpg", "far");
    EXPECT_THROW(store.listMedia(user, patientId), std::out_of_range);
    EXPECT_TRUE(log.contains("[DEBUG] MediaRepositoryImpl: Error in listMedia"));

    fs::remove(medias() / "far_8640000000000001.jpg");
    writeFile(medias() / "edge_8640000000000000.jpg", "edge");  // the last date there is
    // The latest photo comes first, so the one on the limit is at the front.
    EXPECT_EQ(store.listMedia(user, patientId).front().mediaDate.millisecondsSinceEpoch(),
              8'640'000'000'000'000);
}

TEST_F(ReadingTest, GetRawGivesThePhotoAsUploadedNeverTheEditedOne) {
    const std::string bytes = plainJpeg();
    writeFile(medias() / "IMG_0042_1700000000000.JPG", bytes);
    writeFile(patient / "edited" / "IMG_0042_1700000000000.JPG", "edited");
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "IMG_0042_1700000000000.JPG")), bytes);
#ifndef _WIN32  // where file names ignore case
    // The name must match exactly: the stored file ends in .JPG, and asking for .jpg finds
    // nothing.
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "IMG_0042_1700000000000.jpg")), std::nullopt);
#endif
    fs::create_directories(medias() / "folder_1.jpg");
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "folder_1.jpg")), std::nullopt);
    // An empty file gives an empty string, which differs from the nullopt that stands for no file.
    writeFile(medias() / "empty_1.jpg", "");
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "empty_1.jpg")), "");
}

TEST_F(ReadingTest, DecodesMediaIdsAsUriComponents) {
    writeFile(medias() / "IMG A_1.jpg", "space");
    writeFile(medias() / "a+b_1.jpg", "plus");
    writeFile(medias() / "100%_1.jpg", "percent");
    writeFile(medias() / pathFromUtf8("caf\xC3\xA9_1.jpg"), "accent");
    // Names for ids that cannot be decoded: %ZZ is no escape, and %FF decodes to a byte that is
    // not UTF-8. In both cases the id is used as it stands.
    writeFile(medias() / "%ZZ_1.jpg", "bad escape");
    writeFile(medias() / "%FF_1.jpg", "not UTF-8");
    struct Case {
        const char* id;
        std::optional<std::string> bytes;
    };
    // A plus stays a plus, unlike in form data, so "a b_1.jpg" finds nothing while "a%2Bb_1.jpg"
    // finds the file. "IMG%2520A_1.jpg" becomes "IMG%20A_1.jpg", and no file has that name; a
    // second decoding would have reached "IMG A_1.jpg".
    const std::vector<Case> cases = {
        {"IMG%20A_1.jpg", "space"},        {"IMG A_1.jpg", "space"},   {"a+b_1.jpg", "plus"},
        {"a%2Bb_1.jpg", "plus"},           {"100%_1.jpg", "percent"},  {"caf%C3%A9_1.jpg", "accent"},
        {"%ZZ_1.jpg", "bad escape"},       {"%FF_1.jpg", "not UTF-8"}, {"a b_1.jpg", std::nullopt},
        {"IMG%2520A_1.jpg", std::nullopt},  // decoded once only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(contentOf(store.getRaw(user, patientId, c.id)), c.bytes);
    }
}

TEST_F(ReadingTest, AnIdThatLeavesItsFolderNamesNothing) {
    // Files that an escaping id would reach.
    writeFile(patient / "secret_1.jpg", "patient folder");
    writeFile(patient / "medias.jpg", "beside medias");
    writeFile(source / "user_u1" / "other_1.jpg", "user folder");
    writeFile(medias() / "a_1.jpg", "a");
    writeFile(patient / "thumb" / "a_1_thumb.jpg", "t");
    // Covers slashes and a backslash, plain and encoded, the two dot names, and a zero byte within
    // a name. The last id would lead back to the existing a_1.jpg, yet it is refused too: an id
    // must be a single file name, wherever its path would end.
    for (const char* id :
         {"..%2Fsecret_1.jpg", "../secret_1.jpg", "..%5Csecret_1.jpg", "..%2F..%2F..%2Fuser_u1%2Fother_1.jpg",
          "%2E%2E", "..", ".", "%2E", "a_1.jpg%00.png", "sub%2F..%2Fa_1.jpg"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(contentOf(store.getRaw(user, patientId, id)), std::nullopt);
        EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, id)), std::nullopt);
        EXPECT_EQ(contentOf(store.getPreview(user, patientId, id)), std::nullopt);
        EXPECT_NO_THROW(store.deleteMedia(user, patientId, id));
        // The message quotes the decoded id, for example "../secret_1.jpg" for
        // "..%2Fsecret_1.jpg"; an id that does not decode is quoted unchanged.
        const std::string decoded = tryDecodeUriComponent(id).value_or(id);
        EXPECT_EQ(errorMessage<InvalidStateError>([&] { store.uploadEditedMedia(user, patientId, id, staged("x")); }),
                  "Media file not found: " + decoded);
    }
    EXPECT_EQ(readFile(patient / "secret_1.jpg"), "patient folder");
    EXPECT_EQ(readFile(source / "user_u1" / "other_1.jpg"), "user folder");
    // Besides the files laid out above there is nothing: the refused uploads left no file under
    // the patient, and no deletion took one away.
    EXPECT_EQ(filesUnderPatient(), (std::vector<std::string>{"medias.jpg", "medias/a_1.jpg", "secret_1.jpg",
                                                             "thumb/a_1_thumb.jpg"}));
}

TEST_F(ReadingTest, ThumbnailsAndPreviewsExistOnlyBesideAPhoto) {
    writeFile(patient / "thumb" / "a_1_thumb.jpg", "thumb a");
    writeFile(patient / "preview" / "a_1_preview.jpg", "preview a");
    // no photo at all: none, even though the files are there
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), std::nullopt);
    EXPECT_EQ(contentOf(store.getPreview(user, patientId, "a_1.jpg")), std::nullopt);
    // only an edited version is enough
    writeFile(patient / "edited" / "a_1.jpg", "edited");
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), "thumb a");
    EXPECT_EQ(contentOf(store.getPreview(user, patientId, "a_1.jpg")), "preview a");
    // the photo as uploaded, letter case of the extension kept in the derived names
    writeFile(medias() / "IMG_2.JPG", "photo");
    // The suffix goes between stem and extension, and the extension keeps its case: IMG_2.JPG
    // gives IMG_2_thumb.JPG. A derived name ending in .jpg would miss this file where names are
    // case-sensitive.
    writeFile(patient / "thumb" / "IMG_2_thumb.JPG", "thumb 2");
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "IMG_2.JPG")), "thumb 2");
    EXPECT_EQ(contentOf(store.getPreview(user, patientId, "IMG_2.JPG")), std::nullopt);  // not made yet
    // a name without extension
    writeFile(medias() / "scan", "photo");
    // Without an extension the suffix simply ends the name.
    writeFile(patient / "preview" / "scan_preview", "preview scan");
    EXPECT_EQ(contentOf(store.getPreview(user, patientId, "scan")), "preview scan");
}

TEST_F(ReadingTest, AnEditedPhotoWithoutThumbFolderHasNoThumbnail) {
    writeFile(medias() / "a_1.jpg", "photo");
    writeFile(patient / "edited" / "a_1.jpg", "edited");
    // The photo is there, so the lookup goes on to the thumb folder; that folder being absent
    // counts as no thumbnail, not as an error.
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), std::nullopt);
}

TEST_F(ReadingTest, DeletingRemovesThePhotoAndItsDerivedFilesButKeepsTheEditedVersion) {
    writeFile(medias() / "a_1.jpg", "photo");
    writeFile(medias() / "b_2.jpg", "other photo");
    writeFile(patient / "edited" / "a_1.jpg", "edited");
    writeFile(patient / "thumb" / "a_1_thumb.jpg", "t");
    writeFile(patient / "preview" / "a_1_preview.jpg", "p");

    store.deleteMedia(user, patientId, "a_1.jpg");

    EXPECT_EQ(filesUnderPatient(), (std::vector<std::string>{"edited/a_1.jpg", "medias/b_2.jpg"}));
    // The edited version left on disk does not bring the photo back into the listing, which looks
    // in medias.
    EXPECT_EQ(ids(store.listMedia(user, patientId)), std::vector<std::string>{"b_2.jpg"});
    // An edited version is enough for a thumbnail to be given out, so nullopt here comes from the
    // thumbnail file itself being gone.
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), std::nullopt);
    EXPECT_EQ(contentOf(store.getPreview(user, patientId, "a_1.jpg")), std::nullopt);
}

TEST_F(ReadingTest, DeletingDeletesOnlyRegularFiles) {
    // An unknown id changes nothing.
    writeFile(medias() / "a_1.jpg", "photo");
    writeFile(patient / "thumb" / "b_2_thumb.jpg", "t");
    // Deletion starts from the photo: without one in medias, even a thumbnail that fits the id
    // stays.
    store.deleteMedia(user, patientId, "b_2.jpg");
    EXPECT_EQ(filesUnderPatient(), (std::vector<std::string>{"medias/a_1.jpg", "thumb/b_2_thumb.jpg"}));
    // A folder that carries a photo's name is not a photo; nor is a folder a thumbnail.
    fs::create_directories(medias() / "c_3.jpg");
    store.deleteMedia(user, patientId, "c_3.jpg");
    EXPECT_TRUE(fs::is_directory(medias() / "c_3.jpg"));
    fs::create_directories(patient / "thumb" / "a_1_thumb.jpg");
    writeFile(patient / "preview" / "a_1_preview.jpg", "p");
    // The folder in the thumbnail's place is left alone and does not stop the rest: the photo and
    // its preview still go.
    store.deleteMedia(user, patientId, "a_1.jpg");
    EXPECT_FALSE(fs::exists(medias() / "a_1.jpg"));
    EXPECT_TRUE(fs::is_directory(patient / "thumb" / "a_1_thumb.jpg"));
    EXPECT_FALSE(fs::exists(patient / "preview" / "a_1_preview.jpg"));
}

TEST_F(ReadingTest, AFifoWhereAFileShouldBeIsNoFileAndIsNeverWaitedOn) {
    QUORVEL_SKIP_WITHOUT_FIFOS();
    // Put there by hand or by another program: opening one to read would wait for a writer for ever.
    writeFile(medias() / "a_1.jpg", "photo");
    // One FIFO in each folder that is read. The photo a_1.jpg is a regular file, so that the
    // lookups of its thumbnail and preview get as far as the FIFOs.
    const std::vector<fs::path> fifos = {medias() / "b_2.jpg", patient / "thumb" / "a_1_thumb.jpg",
                                         patient / "preview" / "a_1_preview.jpg"};
    for (const fs::path& fifo : fifos) {
        makeFifo(fifo);
    }
    EXPECT_TRUE(returnsWithoutWaitingOn(fifos, [&] {
        EXPECT_EQ(contentOf(store.getRaw(user, patientId, "b_2.jpg")), std::nullopt);
        EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), std::nullopt);
        EXPECT_EQ(contentOf(store.getPreview(user, patientId, "a_1.jpg")), std::nullopt);
        // The bound of 1,048,576 bytes is far from being reached, and the calls above have already
        // found the patient folder, so nullopt comes from the FIFO.
        EXPECT_EQ(store.derivedFileFromMemory(user, patientId, "a_1.jpg", DerivedFile::thumbnail, 1 << 20),
                  std::nullopt);
        EXPECT_EQ(ids(store.listMedia(user, patientId)), std::vector<std::string>{"a_1.jpg"});
    }));
    // Something that is not a regular file is treated as absent, which is not worth a log entry.
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(ReadingTest, MissingFoldersAreReportedAndLogged) {
    // The operations below capture these two by reference, so one table of calls serves every
    // situation: assigning new ids redirects them all.
    std::string user_;
    std::string patient_;
    struct Case {
        std::string name;
        std::function<void()> work;
        std::string operation;
    };
    const std::vector<Case> operations = {
        {"listMedia", [&] { store.listMedia(user_, patient_); }, "listMedia"},
        {"getRaw", [&] { store.getRaw(user_, patient_, "a_1.jpg"); }, "getRaw"},
        {"getThumbnail", [&] { store.getThumbnail(user_, patient_, "a_1.jpg"); }, "getThumbnail"},
        {"getPreview", [&] { store.getPreview(user_, patient_, "a_1.jpg"); }, "getPreview"},
        {"deleteMedia", [&] { store.deleteMedia(user_, patient_, "a_1.jpg"); }, "deleteMedia"},
        {"uploadMedia", [&] { store.uploadMedia(user_, patient_, staged("x", user_), "image/jpeg", "a.jpg"); },
         "uploadMedia"},
        {"uploadEditedMedia", [&] { store.uploadEditedMedia(user_, patient_, "a_1.jpg", staged("x", user_)); },
         "uploadEditedMedia"},
    };
    struct Situation {
        std::string name;
        std::string user;
        std::string patient;
        bool configured;
        std::string message;
    };
    // "u1/../u1" would lead to the existing folder of u1; it is refused all the same, and the
    // message quotes the id as given.
    const std::vector<Situation> situations = {
        {"no source folder", user, patientId, false, "Source folder not configured"},
        {"unknown user", "u2", patientId, true, "User folder not found: u2"},
        {"user id leaving the source folder", "u1/../u1", patientId, true, "User folder not found: u1/../u1"},
        {"unknown patient", user, "0b9d6c8e-0000-4000-8000-000000000000", true,
         "Patient folder not found: 0b9d6c8e-0000-4000-8000-000000000000"},
    };
    for (const auto& situation : situations) {
        user_ = situation.user;
        patient_ = situation.patient;
        if (situation.configured) {
            // The path has to be set again, because the first situation clears it.
            sourceFolder.setSourceFolderPath(source.path().string());
        } else {
            sourceFolder.clearSourceFolderPath();
        }
        for (const auto& operation : operations) {
            SCOPED_TRACE(situation.name + ", " + operation.name);
            // Emptied before each call, so that the comparison below sees the entries of this
            // operation alone.
            log.clear();
            EXPECT_EQ(errorMessage<InvalidStateError>(operation.work), situation.message);
            // Compared with the whole list: each failure is logged exactly once, under the name of
            // the operation that was called.
            EXPECT_EQ(log.messages(), std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error in " +
                                                               operation.operation});
        }
    }
    // The uploads failed as well, and none of them left anything in the real patient's folder.
    EXPECT_EQ(filesUnderPatient(), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvel::test

namespace quorvel::test {
namespace {

// What the connection threads may answer without waiting on the disk: only what a blocking call has
// found before, and only while the photo is still there.
TEST_F(ReadingTest, DerivedFilesFromMemoryFollowTheBlockingCalls) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows cannot tell what it holds in memory: a read from memory gives nothing there";
#endif
    writeFile(medias() / "a_1.jpg", "photo");
    writeFile(patient / "thumb" / "a_1_thumb.jpg", "thumb a");
    writeFile(patient / "preview" / "a_1_preview.jpg", "preview a");
    // The default bound is well above the few bytes in these files, so size matters just where a
    // test passes its own.
    const auto fromMemory = [&](DerivedFile kind, std::uint64_t maxBytes = 1024) {
        return store.derivedFileFromMemory(user, patientId, "a_1.jpg", kind, maxBytes);
    };
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), std::nullopt);  // the patient folder not found yet

    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), "thumb a");
    // Reading the thumbnail the blocking way made the patient folder known, and from here on
    // memory lookups can answer.
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), "thumb a");
    // The preview itself was not asked for before; what has to be known is the patient folder, not
    // each file.
    EXPECT_EQ(fromMemory(DerivedFile::preview), "preview a");
    // "preview a" has 9 bytes, one more than allowed.
    EXPECT_EQ(fromMemory(DerivedFile::preview, 8), std::nullopt);  // larger than the bound
    EXPECT_EQ(store.derivedFileFromMemory(user, patientId, "b_2.jpg", DerivedFile::thumbnail, 1024), std::nullopt);
    EXPECT_EQ(store.derivedFileFromMemory(user, patientId, "..", DerivedFile::thumbnail, 1024), std::nullopt);
    // The user id is checked here as well: one that leaves the source folder gives nothing, where
    // the blocking calls throw.
    EXPECT_EQ(store.derivedFileFromMemory("../u1", patientId, "a_1.jpg", DerivedFile::thumbnail, 1024),
              std::nullopt);

    // The photo gone, its thumbnail left behind: nothing, as from the blocking call.
    fs::rename(medias() / "a_1.jpg", patient / "a_1.jpg");
    // Moved out of medias into the patient folder itself, where photos are not looked for. The
    // lookup checks on each call that the photo is there, since the thumbnail still exists.
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), std::nullopt);
    fs::create_directories(patient / "edited");
    fs::rename(patient / "a_1.jpg", patient / "edited" / "a_1.jpg");  // an edited version is enough
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), "thumb a");

    // The patient folder renamed: nothing until a blocking call finds it again.
    const fs::path renamed = source / "user_u1" / (std::string("Jeanne Durand patient_") + patientId);
    fs::rename(patient, renamed);
    // The remembered path is gone. The memory lookup does not search for the new name but gives
    // nothing, and the caller has to fall back on the blocking call.
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), std::nullopt);
    // Finds the folder under its new name and so makes the next memory lookup work again.
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, "a_1.jpg")), "thumb a");
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), "thumb a");

    // Another source folder chosen in the app: nothing of the former one.
    TempDir other;
    sourceFolder.setSourceFolderPath(other.path().string());
    // The files still exist under the former source folder, but a place found there does not count
    // for the new one.
    EXPECT_EQ(fromMemory(DerivedFile::thumbnail), std::nullopt);
}

TEST_F(ReadingTest, FindsThePatientFolderUnderWhateverNameItHasNow) {
    writeFile(medias() / "a_1.jpg", "photo");
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "a_1.jpg")), "photo");
    // Only the part before "patient_" changes; the id at the end of the name stays, and the folder
    // is found by it.
    const fs::path renamed = source / "user_u1" / (std::string("Jeanne Durand patient_") + patientId);
    fs::rename(patient, renamed);
    EXPECT_EQ(contentOf(store.getRaw(user, patientId, "a_1.jpg")), "photo");
    fs::remove_all(renamed);
    // A folder found twice before is still reported as not found once it is gone, so an earlier
    // result is not relied on blindly.
    EXPECT_EQ(errorMessage<InvalidStateError>([&] { store.getRaw(user, patientId, "a_1.jpg"); }),
              std::string("Patient folder not found: ") + patientId);
}

}  // namespace
}  // namespace quorvel::test
