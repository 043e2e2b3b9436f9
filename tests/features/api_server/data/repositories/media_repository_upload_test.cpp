/*
 * Uploads photos and edited versions through the media repository into a real folder tree, then
 * compares the returned entity with the files on disk, the calls made to imaging and the log. A
 * photo's date comes from its EXIF data or, failing that, from the fixture's clock, and becomes
 * part of the stored name, which is also the id for later listings, edits and duplicate checks.
 * Edits look up a stored photo first, so tests that edit one upload it or write it to the folder
 * beforehand. The log collects messages across calls, so tests clear it before comparing its whole
 * content. The last test races two threads through one store, using a clock that makes them meet.
 */
#include <chrono>
#include <condition_variable>
#include <thread>

#include <cstring>

#include <gtest/gtest.h>

#include "src/core/platform/folder_entries.hpp"
#include "tests/features/api_server/data/repositories/media_store_fixture.hpp"
#include "tests/support/file_size_limit.hpp"

namespace quorvel::test {
namespace {

using UploadTest = MediaStoreTest;

// Gives the number that stands in a stored name. Whole milliseconds are all it keeps, so a date
// with 123456 microseconds after the second ends in 123 here.
std::string msOf(const DateTime& date) {
    return std::to_string(date.millisecondsSinceEpoch());
}

// The stored name is built as stem, underscore, capture date in milliseconds, then the extension
// with its letter case kept. The same date goes into the entity, which is why the later listing
// can equal it.
TEST_F(UploadTest, StoresThePhotoUnderItsNameAndExifCaptureDate) {
    const std::string bytes = jpegWithExif({{"Exif.Photo.DateTimeOriginal", "2023:05:17 14:22:31"}});
    const DateTime captured = localTime(2023, 5, 17, 14, 22, 31);
    const std::string expectedName = "IMG_0042_" + msOf(captured) + ".JPG";

    const MediaEntity entity = upload(bytes, "IMG_0042.JPG");

    EXPECT_EQ(entity,
              (MediaEntity{expectedName, "image/jpeg", static_cast<std::int64_t>(bytes.size()), captured}));
    EXPECT_EQ(readFile(medias() / expectedName), bytes);
    const auto calls = imaging.calls();
    // ASSERT rather than EXPECT: with no call recorded, the test has to stop before calls[0] is
    // read.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, std::nullopt);  // the thumbnail and preview are made from the stored file
    EXPECT_EQ(calls[0].mediaPath, utf8Of(storagePath(medias() / expectedName)));  // the store's form
    EXPECT_EQ(calls[0].type, RegenerationType::both);
    // The complete list is compared, so a leftover temporary file or a second copy would fail here
    // too. In the derived names the suffix goes between the date and the extension.
    EXPECT_EQ(filesUnderPatient(),
              (std::vector<std::string>{"medias/" + expectedName,
                                        "preview/IMG_0042_" + msOf(captured) + "_preview.JPG",
                                        "thumb/IMG_0042_" + msOf(captured) + "_thumb.JPG"}));
    // A later listing gives the same photo, dated from its name.
    EXPECT_EQ(store.listMedia(user, patientId), std::vector<MediaEntity>{entity});
}

// A duplicate is found by name, not by content or date. The new name's stem and extension are held
// against the two ends of the stored names, and the date between them is ignored.
TEST_F(UploadTest, RefusesAPhotoThatIsAlreadyStored) {
    const std::string first = jpegWithExif({{"Exif.Photo.DateTimeOriginal", "2023:05:17 14:22:31"}});
    const std::string stored = upload(first, "IMG_0042.JPG").id;
    const auto before = filesUnderPatient();

    struct Case {
        const char* name;
        std::string bytes;
    };
    // IMG.JPG is refused because IMG_0042_{ms}.JPG begins with IMG and ends with .JPG. The path
    // with backslashes is first reduced to IMG_0042.JPG, so it meets the same stored photo.
    const std::vector<Case> refused = {
        {"IMG_0042.JPG", first},  // the same again
        {"IMG_0042.JPG",
         jpegWithExif({{"Exif.Photo.DateTimeOriginal", "2024:01:02 03:04:05"}})},  // another date
        {"IMG.JPG", plainJpeg()},  // only the beginning and the end of the names are compared
        {"C:\\other\\IMG_0042.JPG", plainJpeg()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The message names the photo already in the folder, not the name the refused upload would
        // have got. For the case with another date these two differ.
        EXPECT_EQ(errorMessage<MediaAlreadyExistsException>([&] { upload(c.bytes, c.name); }),
                  "Media with id '" + stored + "' already exists");
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error in uploadMedia"});
        EXPECT_EQ(filesUnderPatient(), before);
        EXPECT_EQ(readFile(medias() / stored), first);
    }

    // Letter case counts: another extension case is another photo.
    const auto other =
        upload(jpegWithExif({{"Exif.Photo.DateTimeOriginal", "2023:06:01 08:00:00"}}), "IMG_0042.jpg");
    EXPECT_EQ(other.id, "IMG_0042_" + msOf(localTime(2023, 6, 1, 8)) + ".jpg");
    EXPECT_EQ(upload(plainJpeg(), "img_0042.JPG").id, "img_0042_" + msOf(clock.now()) + ".JPG");
}

// The uploads carry no EXIF date and the clock is not moved, so one value of now fits the whole
// table. What varies is how the stem and the extension are cleaned.
TEST_F(UploadTest, BuildsTheStoredNameFromTheClientsFileName) {
    const DateTime now = clock.now();
    struct Case {
        std::string clientName;
        std::string storedName;
    };
    // The order of the rows counts, since they share one folder. a.jpg has to come before the row
    // that gives a_b_c_d_e_f_g_h: that stored name begins with a_ and ends with .jpg, and would
    // make a later a.jpg a duplicate. In the ctrl row three control characters give three
    // underscores and the separator adds the fourth. Windows takes the part before the first dot
    // as the device name, so NUL.tar gets its underscore right after NUL. The row with a zero byte
    // passes its length, 12, because the string would otherwise end at nul.
    const std::vector<Case> cases = {
        {"scan", "scan_" + msOf(now) + ".jpg"},
        {"C:\\photos\\a.jpg", "a_" + msOf(now) + ".jpg"},
        {"/storage/emulated/0/DCIM/b.jpeg", "b_" + msOf(now) + ".jpeg"},
        {"My Photo (1).Jpg", "My Photo (1)_" + msOf(now) + ".Jpg"},
        {"archive.tar.jpg", "archive.tar_" + msOf(now) + ".jpg"},
        {"IMG%20X.jpg", "IMG%20X_" + msOf(now) + ".jpg"},
        // What Windows refuses is stored under a name it takes, on every system.
        {"trailing.", "trailing_" + msOf(now) + ".jpg"},  // Windows drops trailing dots and spaces
        {"spaced.JPG . ", "spaced_" + msOf(now) + ".JPG"},
        {"...", "_" + msOf(now) + ".jpg"},
        {"a<b>c:d\"e|f?g*h.jpg", "a_b_c_d_e_f_g_h_" + msOf(now) + ".jpg"},
        {"ctrl\x01\x1F\x7F.j\tpg", "ctrl____" + msOf(now) + ".j_pg"},
        {std::string("nul\0byte.jpg", 12), "nul_byte_" + msOf(now) + ".jpg"},
        {"CON.jpg", "CON_" + msOf(now) + ".jpg"},  // the date already makes it no device
        {"aux", "aux_" + msOf(now) + ".jpg"},
        {"NUL.tar.jpg", "NUL_.tar_" + msOf(now) + ".jpg"},
        {"lpt1 .scan.JPEG", "lpt1_ .scan_" + msOf(now) + ".JPEG"},
        {"C:\\x\\Com9.2024.jpg", "Com9_.2024_" + msOf(now) + ".jpg"},
        {"caf\xE9.jpg", "caf__" + msOf(now) + ".jpg"},  // Latin-1 é: no UTF-8, no Windows name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientName);
        EXPECT_EQ(upload(plainJpeg(), c.clientName).id, c.storedName);
        EXPECT_TRUE(fs::is_regular_file(medias() / c.storedName));
        // The thumbnail and the preview are made for the stored photo, and named after it.
        EXPECT_EQ(imaging.calls().back().mediaPath, utf8Of(storagePath(medias() / c.storedName)));
        // The expected thumbnail name is derived from the cleaned name, not from the client's, so
        // a thumbnail made under the raw name would not be found.
        EXPECT_TRUE(fs::is_regular_file(patient / "thumb" / imaging.getThumbnailFileName(c.storedName)));
        // The duplicate check looks for the stored name.
        EXPECT_EQ(errorMessage<MediaAlreadyExistsException>([&] { upload(plainJpeg(), c.clientName); }),
                  "Media with id '" + c.storedName + "' already exists");
    }
}

TEST_F(UploadTest, ANameTooLongForTheFileSystemIsShortenedAndKeepsItsExtension) {
    // 250 bytes of name: with the date, the preview's suffix and a temporary name's, more than the 255
    // bytes a file name may have. The name is cut to fit, never inside a character.
    const std::string ms = msOf(clock.now());
    // Two stems of the same byte length: 250 one-byte letters, and 125 letters of two bytes each
    // in UTF-8. The second shows whether the cut respects character boundaries.
    const std::string ascii(250, 'a');
    std::string accented;
    while (accented.size() < 250) {
        accented += "é";
    }
    for (const auto& [name, extension] : {std::pair{ascii, ".jpg"}, std::pair{accented, ".JPEG"}}) {
        SCOPED_TRACE(extension);
        const MediaEntity photo = upload(plainJpeg(), name + extension);
        // Takes the date, its underscore and the extension off the end of the id, which leaves the
        // part of the stem that survived the cut.
        const std::string kept = photo.id.substr(0, photo.id.size() - ms.size() - 1 - std::strlen(extension));
        EXPECT_EQ(photo.id, kept + "_" + ms + extension);
        EXPECT_TRUE(name.starts_with(kept));
        // ".{name}_{ms}_preview{ext}.12345678.tmp" fits 255 bytes, cut by less than a character.
        constexpr std::size_t fixed = 1 + 1 + 8 + 1 + 8 + 4;  // "." "_" "_preview" "." random ".tmp"
        // With a date of 13 digits and .jpg this is 255 - 23 - 13 - 4 = 215 bytes, and 214 for
        // .JPEG. The preview's temporary name is the measure because it is longer than the photo's
        // own name.
        const std::size_t room = 255 - fixed - ms.size() - std::strlen(extension);
        EXPECT_LE(kept.size(), room);
        // The lower bound keeps the store from cutting more than it must. One byte may stay
        // unused, since a two-byte character that does not fit whole has to go.
        EXPECT_GE(kept.size(), room - 1);
        EXPECT_TRUE(fs::is_regular_file(medias() / pathFromUtf8(photo.id)));
        EXPECT_TRUE(
            fs::is_regular_file(patient / "preview" / pathFromUtf8(imaging.getPreviewFileName(photo.id))));
        // The same long name again is the same photo.
        EXPECT_THROW(upload(plainJpeg(), name + extension), MediaAlreadyExistsException);
    }
    // An extension that alone leaves no room is refused as a bad request, with nothing written.
    const auto before = filesUnderPatient();
    // The extension takes 251 bytes with its dot. Together with the date and the suffixes that is
    // over 255 even with an empty stem, so shortening the stem cannot help.
    EXPECT_EQ(errorMessage<InvalidArgumentError>([&] { upload(plainJpeg(), "a." + std::string(250, 'x')); }),
              "originalFileName is not a usable file name");
    EXPECT_EQ(filesUnderPatient(), before);
}

// Bytes that are no JPEG are still accepted and dated by the clock. The entity keeps the
// microseconds, but the name holds milliseconds, so the listing gives .123 where the upload gave
// .123456.
TEST_F(UploadTest, APhotoWithoutExifDateIsDatedNowAtFullPrecision) {
    const DateTime now = localTime(2026, 12, 15, 10, 30, 0, 123, 456);
    clock.set(now);
    const MediaEntity entity = upload("not even a JPEG", "IMG_1.jpg");
    EXPECT_EQ(entity.mediaDate, now);
    EXPECT_EQ(entity.mediaDate.toIso8601String(), "2026-12-15T10:30:00.123456");
    EXPECT_EQ(entity.id, "IMG_1_" + msOf(now) + ".jpg");
    // A listing reads the same instant to the millisecond.
    EXPECT_EQ(store.listMedia(user, patientId).at(0).mediaDate, localTime(2026, 12, 15, 10, 30, 0, 123));
}

// A capture date outside the range does not fail the upload; it is replaced by the clock's time.
// Both limits belong to the range: the first instant of 2000 and exactly 86400 seconds ahead are
// kept, 86401 seconds are not.
TEST_F(UploadTest, KeepsOnlyCaptureDatesBetween2000AndADayAhead) {
    const DateTime now = clock.now();
    // The parameter is 64 bits wide because a day is 86,400,000,000 microseconds, more than a
    // 32-bit int holds.
    const auto ahead = [&](std::int64_t seconds) {
        return now.plusMicroseconds(seconds * 1'000'000);
    };
    struct Case {
        const char* name;
        std::string exifDate;
        DateTime expected;
    };
    const std::vector<Case> cases = {
        {"before 2000", "1999:12:31 23:59:59", now},
        {"first instant of 2000", "2000:01:01 00:00:00", localTime(2000, 1, 1)},
        {"two days ahead", exifText(ahead(2 * 86400)), now},
        {"23 hours ahead", exifText(ahead(23 * 3600)), ahead(23 * 3600)},
        {"exactly one day ahead", exifText(ahead(86400)), ahead(86400)},
        {"one day and a second ahead", exifText(ahead(86401)), now},
        {"an hour ago", exifText(ahead(-3600)), ahead(-3600)},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.exifDate);
        // The running index gives each case its own stem, bound0, bound1 and so on. With a shared
        // stem the second upload would be refused as a duplicate.
        const auto entity = upload(jpegWithExif({{"Exif.Photo.DateTimeOriginal", c.exifDate}}),
                                   "bound" + std::to_string(index++) + ".jpg");
        EXPECT_EQ(entity.mediaDate, c.expected);
        EXPECT_TRUE(entity.id.ends_with("_" + msOf(c.expected) + ".jpg"));
    }
}

// A tag that is empty, blank, zero or unreadable does not end the search; the next one is tried.
// The kind of date goes before its place: an original date in IFD0 is taken before a digitized
// date in the Exif directory.
TEST_F(UploadTest, TakesTheFirstUsableDateTagInOrder) {
    const DateTime now = clock.now();
    struct Case {
        const char* name;
        std::map<std::string, std::string> tags;
        DateTime expected;
    };
    // Spaces around a date are trimmed, as the blank original case shows with its digitized date.
    // 14:22:31+02:00 becomes 12:22:31 UTC, while texts without an offset are local time. The last
    // case puts a valid date in the Make tag, which is not searched, so the clock's time is used.
    const std::vector<Case> cases = {
        {"original first",
         {{"Exif.Photo.DateTimeOriginal", "2021:01:01 10:00:00"},
          {"Exif.Photo.DateTimeDigitized", "2022:02:02 10:00:00"},
          {"Exif.Image.DateTime", "2023:03:03 10:00:00"}},
         localTime(2021, 1, 1, 10)},
        {"empty original: digitized",
         {{"Exif.Photo.DateTimeOriginal", ""}, {"Exif.Photo.DateTimeDigitized", "2022:02:02 10:00:00"}},
         localTime(2022, 2, 2, 10)},
        {"blank original: digitized",
         {{"Exif.Photo.DateTimeOriginal", "    :  :     :  :  "},
          {"Exif.Photo.DateTimeDigitized", " 2022:02:02 10:00:00 "}},
         localTime(2022, 2, 2, 10)},
        {"zero original: digitized",
         {{"Exif.Photo.DateTimeOriginal", "0000:00:00 00:00:00"},
          {"Exif.Photo.DateTimeDigitized", "2022:02:02 10:00:00"}},
         localTime(2022, 2, 2, 10)},
        {"original in IFD0 before digitized",
         {{"Exif.Image.DateTimeOriginal", "2020:05:05 05:05:05"},
          {"Exif.Photo.DateTimeDigitized", "2022:02:02 10:00:00"}},
         localTime(2020, 5, 5, 5, 5, 5)},
        {"digitized in IFD0 before DateTime",
         {{"Exif.Image.0x9004", "2020:06:06 06:06:06"}, {"Exif.Image.DateTime", "2023:03:03 10:00:00"}},
         localTime(2020, 6, 6, 6, 6, 6)},
        {"DateTime in the Exif directory before IFD0's",
         {{"Exif.Photo.0x0132", "2019:07:07 07:07:07"}, {"Exif.Image.DateTime", "2023:03:03 10:00:00"}},
         localTime(2019, 7, 7, 7, 7, 7)},
        {"only IFD0 DateTime", {{"Exif.Image.DateTime", "2023:03:03 10:00:00"}}, localTime(2023, 3, 3, 10)},
        {"an offset is a UTC instant",
         {{"Exif.Photo.DateTimeOriginal", "2023:05:17 14:22:31+02:00"}},
         DateTime::utc({2023, 5, 17, 12, 22, 31})},
        {"an ISO text",
         {{"Exif.Photo.DateTimeOriginal", "2023-05-17T14:22:31"}},
         localTime(2023, 5, 17, 14, 22, 31)},
        {"nothing usable",
         {{"Exif.Photo.DateTimeOriginal", "garbage"}, {"Exif.Image.Make", "2023:03:03 10:00:00"}},
         now},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entity = upload(jpegWithExif(c.tags), "order" + std::to_string(index++) + ".jpg");
        EXPECT_EQ(entity.mediaDate, c.expected);
        // Checked apart from the date itself, so that a date read with an offset has to come back
        // marked as UTC and the others as local.
        EXPECT_EQ(entity.mediaDate.isUtc(), c.expected.isUtc());
    }
}

// The type is checked before the name: image/png with an empty name reports the type. It is
// compared as a whole, so a parameter after image/jpeg is refused as well.
TEST_F(UploadTest, RefusesUnsupportedTypesAndEmptyNamesWithoutWritingAnything) {
    struct Case {
        std::string mimeType;
        std::string fileName;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"image/png", "a.png", "Unsupported mime type: image/png. Supported mime types: image/jpeg"},
        {"", "a.jpg", "Unsupported mime type: . Supported mime types: image/jpeg"},
        {"image/jpeg; charset=x", "a.jpg",
         "Unsupported mime type: image/jpeg; charset=x. Supported mime types: image/jpeg"},
        {"image/jpeg", "", "originalFileName is required and cannot be empty"},
        {"image/png", "", "Unsupported mime type: image/png. Supported mime types: image/jpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType + " " + c.fileName);
        log.clear();
        EXPECT_EQ(errorMessage<InvalidArgumentError>([&] { upload(plainJpeg(), c.fileName, c.mimeType); }),
                  c.message);
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error in uploadMedia"});
    }
    EXPECT_EQ(filesUnderPatient(), std::vector<std::string>{});
    EXPECT_TRUE(imaging.calls().empty());

    // Letter case does not matter when the type is checked, and the entity returns the type as the
    // client wrote it.
    const auto entity = upload(plainJpeg(), "a.jpg", "IMAGE/JPEG");
    EXPECT_EQ(entity.mimeType, "IMAGE/JPEG");
}

// The photo counts as stored once its own file is written. An exception from imaging is then
// logged, with its text kept apart from the message, and the upload still returns the entity.
TEST_F(UploadTest, AFailedThumbnailDoesNotFailTheUpload) {
    imaging.failWith(std::make_exception_ptr(std::runtime_error("decoder exploded")));
    const auto entity = upload("not a JPEG", "IMG_1.jpg");
    EXPECT_EQ(readFile(medias() / entity.id), "not a JPEG");
    EXPECT_EQ(entity.size, 10);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message,
              "[DEBUG] MediaRepositoryImpl: Error generating thumbnail/preview, continuing anyway");
    EXPECT_EQ(entries[0].errorText, "decoder exploded");
}

// The edit goes to its own folder under the photo's id, and the original file stays as it was. The
// thumbnail and preview have one place for both, so after an edit they show the edit while getRaw
// still gives the original.
TEST_F(UploadTest, AnEditedVersionReplacesTheEarlierOneAndItsThumbnails) {
    const std::string original = jpegWithExif({{"Exif.Photo.DateTimeOriginal", "2023:05:17 14:22:31"}});
    const MediaEntity photo = upload(original, "IMG A.JPG");
    // The id as a client sends it in a URL, with the space as %20. The calls below mix this form
    // with the plain id, and both have to reach the same photo.
    const std::string encodedId = "IMG%20A_" + msOf(photo.mediaDate) + ".JPG";

    // The first round creates the edited version and the second replaces it. The texts differ in
    // length, so the size in the entity shows which one was stored.
    for (const std::string edit : {"first edit", "second, longer edit"}) {
        SCOPED_TRACE(edit);
        const MediaEntity edited = store.uploadEditedMedia(user, patientId, encodedId, staged(edit));
        EXPECT_EQ(edited, (MediaEntity{photo.id, "image/jpeg", static_cast<std::int64_t>(edit.size()),
                                       photo.mediaDate}));
        EXPECT_EQ(readFile(patient / "edited" / photo.id), edit);
        EXPECT_EQ(imaging.calls().back().bytes, std::nullopt);
        EXPECT_EQ(imaging.calls().back().mediaPath, utf8Of(storagePath(patient / "edited" / photo.id)));
        EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, encodedId)), "thumbnail of " + edit);
        EXPECT_EQ(contentOf(store.getPreview(user, patientId, photo.id)), "preview of " + edit);
        EXPECT_EQ(contentOf(store.getRaw(user, patientId, encodedId)), original);
        // The listing still gives the entity of the first upload, with the original's size: an
        // edit adds no entry and changes none.
        EXPECT_EQ(store.listMedia(user, patientId), std::vector<MediaEntity>{photo});
    }
    EXPECT_TRUE(fs::is_empty(medias()) == false);
}

// A PNG cannot be uploaded but may lie in the folder. Its type then comes from the extension and,
// as the name holds no date, its date from the file's modification time.
TEST_F(UploadTest, AnEditedVersionTakesItsTypeAndDateFromThePhoto) {
    const DateTime fileTime = localTime(2024, 3, 4, 5, 6, 7);
    writeFile(medias() / "hand copied.png", "png");
    // Set after writing, because the write itself changes the modification time. The file clock
    // may count from another epoch than the system clock, hence the conversion.
    fs::last_write_time(medias() / "hand copied.png",
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
                            std::chrono::microseconds(fileTime.microsecondsSinceEpoch()))));
    const auto edited = store.uploadEditedMedia(user, patientId, "hand%20copied.png", staged("edited png"));
    EXPECT_EQ(edited, (MediaEntity{"hand copied.png", "image/png", 10, fileTime}));
}

// An edited file without its photo is not enough: the photo itself is looked up, and the old edit
// stays untouched. The message shows the decoded id, so %20 becomes a space, while the percent
// sign in 100%_1.jpg starts no valid escape and is kept.
TEST_F(UploadTest, AnEditedUploadNeedsTheStoredPhoto) {
    writeFile(patient / "edited" / "gone_1.jpg", "edit of a deleted photo");
    for (const auto& [id, decoded] : std::vector<std::pair<std::string, std::string>>{
             {"gone_1.jpg", "gone_1.jpg"}, {"IMG%20X_1.jpg", "IMG X_1.jpg"}, {"100%_1.jpg", "100%_1.jpg"}}) {
        SCOPED_TRACE(id);
        log.clear();
        EXPECT_EQ(errorMessage<InvalidStateError>([&] { store.uploadEditedMedia(user, patientId, id, staged("x")); }),
                  "Media file not found: " + decoded);
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error in uploadEditedMedia"});
    }
    EXPECT_EQ(filesUnderPatient(), std::vector<std::string>{"edited/gone_1.jpg"});
    EXPECT_EQ(readFile(patient / "edited" / "gone_1.jpg"), "edit of a deleted photo");
}

// The number in the name is read as milliseconds and lies beyond the dates that can be
// represented. The photo's date is needed for the result, and the failure leaves no edited file
// behind.
TEST_F(UploadTest, AnEditedUploadOfAnUndatablePhotoFailsBeforeWriting) {
    writeFile(medias() / "far_9000000000000000.jpg", "photo");
    EXPECT_THROW(store.uploadEditedMedia(user, patientId, "far_9000000000000000.jpg", staged("edit")),
                 std::out_of_range);
    EXPECT_EQ(filesUnderPatient(), std::vector<std::string>{"medias/far_9000000000000000.jpg"});
}

// The photo is uploaded before imaging is made to fail, so an earlier thumbnail exists. The edit
// is stored all the same, and the thumbnail goes on showing the original.
TEST_F(UploadTest, AFailedThumbnailOfAnEditKeepsTheEarlierOne) {
    const auto photo = upload(plainJpeg(), "a.jpg");
    imaging.failWith(std::make_exception_ptr(std::runtime_error("no decoder")));
    log.clear();
    const auto edited = store.uploadEditedMedia(user, patientId, photo.id, staged("edit"));
    EXPECT_EQ(edited.size, 4);
    EXPECT_EQ(contentOf(store.getThumbnail(user, patientId, photo.id)), "thumbnail of " + plainJpeg());
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error generating "
                                       "thumbnail/preview for edited image, continuing anyway"});
}

TEST_F(UploadTest, AWriteThatFailsLeavesNothingBehind) {
    QUORVEL_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    const std::string big(256 * 1024, 'x');
    const auto photo = upload("small photo", "a.jpg");
    store.uploadEditedMedia(user, patientId, photo.id, staged("small edit"));
    const auto before = filesUnderPatient();
    {
        // Writes of 256 KiB run into a limit of 64 KiB. The limit covers just this block; the
        // setup before it and the checks after it run without it.
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(upload(big, "b.jpg"), fs::filesystem_error);
        EXPECT_THROW(store.uploadEditedMedia(user, patientId, photo.id, staged(big)), fs::filesystem_error);
    }
    EXPECT_EQ(filesUnderPatient(), before);  // neither a photo, nor a temporary file
    // The edit that failed was meant to replace this file. It still holds the earlier text, so the
    // old version is not given up before the new one is written completely.
    EXPECT_EQ(readFile(patient / "edited" / photo.id), "small edit");
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"[DEBUG] MediaRepositoryImpl: Error in uploadMedia",
                                        "[DEBUG] MediaRepositoryImpl: Error in uploadEditedMedia"}));
}

// Holds every caller of now() until `parties` callers have arrived, so that concurrent uploads pass their
// duplicate checks at the same moment.
class RendezvousClock final : public IClock {
  public:
    RendezvousClock(DateTime now, int parties) : _now(now), _parties(parties) {}
    // With two parties the first caller counts 1 and waits, which releases the mutex; the second
    // counts 2, wakes it and passes at once. The predicate guards against spurious wakeups. After
    // five seconds a lone caller goes on, so a store that lets one upload at a time reach the
    // clock slows the test but does not hang it.
    [[nodiscard]] DateTime now() const override {
        std::unique_lock lock(_mutex);
        ++_arrived;
        _allThere.notify_all();
        _allThere.wait_for(lock, std::chrono::seconds(5), [&] { return _arrived >= _parties; });
        return _now;
    }

  private:
    DateTime _now;
    int _parties;
    // Not reset, so once the parties have met, later calls return without waiting. A new meeting
    // needs a new clock. It is mutable, like the mutex and the condition, because now() is const.
    mutable int _arrived{0};
    mutable std::mutex _mutex;
    mutable std::condition_variable _allThere;
};

// The bytes hold no EXIF date, so both uploads ask the clock, get the same instant and aim at the
// same stored name. One has to win and the other has to be told that the photo exists.
TEST_F(UploadTest, TwoConcurrentUploadsOfOnePhotoNeverOverwriteEachOther) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        RendezvousClock rendezvous(clock.now(), 2);
        // Shares the folder and the patient locks with the fixture's store; its clock is the
        // rendezvous one.
        MediaRepositoryImpl racingStore(sourceFolder, imaging, log, rendezvous, patientLocks);
        // The rounds write to one folder, so the round number keeps a photo from an earlier round
        // from being taken for a duplicate.
        const std::string name = "IMG_" + std::to_string(round) + ".jpg";
        const std::string bytesA(100'000, 'A');
        const std::string bytesB(100'000, 'B');
        std::optional<MediaEntity> resultA;
        std::optional<MediaEntity> resultB;
        std::string errorA;
        std::string errorB;
        // Runs on the threads. Another exception than this one would leave the thread's function
        // and end the whole test program through std::terminate.
        const auto run = [&](const std::string& bytes, std::optional<MediaEntity>& result,
                             std::string& error) {
            try {
                result = racingStore.uploadMedia(user, patientId, stage(racingStore, bytes, user), "image/jpeg", name);
            } catch (const MediaAlreadyExistsException& e) {
                error = e.what();
            }
        };
        // std::thread copies its arguments, so the references have to be wrapped. Each thread gets
        // its own result and error, which is why these need no lock.
        std::thread a(run, std::cref(bytesA), std::ref(resultA), std::ref(errorA));
        std::thread b(run, std::cref(bytesB), std::ref(resultB), std::ref(errorB));
        a.join();
        b.join();

        // Exactly one upload may succeed. ASSERT stops the test otherwise, as the next line would
        // read an empty optional if both had failed.
        ASSERT_NE(resultA.has_value(), resultB.has_value());
        const MediaEntity& stored = resultA ? *resultA : *resultB;
        EXPECT_EQ(resultA ? errorB : errorA, "Media with id '" + stored.id + "' already exists");
        // Each content is one repeated letter, so a file overwritten or mixed by the losing upload
        // would not equal the winner's bytes.
        EXPECT_EQ(readFile(medias() / stored.id), resultA ? bytesA : bytesB);
    }
    // Looks at the files of the twenty rounds together: the losing uploads must not leave their
    // temporary files behind either.
    for (const auto& name : filesUnderPatient()) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
}

}  // namespace
}  // namespace quorvel::test
