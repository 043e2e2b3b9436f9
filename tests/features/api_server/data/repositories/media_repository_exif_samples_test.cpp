#include <gtest/gtest.h>

#include "src/core/util/json.hpp"
#include "tests/features/api_server/data/repositories/media_store_fixture.hpp"
#include "tests/support/scoped_time_zone.hpp"

namespace quorvel::test {
namespace {

// The computer's time zone set to UTC for the test, as the samples' expected milliseconds assume.
class ExifSamplesTest : public MediaStoreTest {
  protected:
    ScopedTimeZone utc{"UTC0"};
};

// Real photos from several cameras, phones and scanners, uploaded as they are: the stored name carries
// the capture date that tests/data/exif/expected.json gives (picked by the six keys in order, bounded).
TEST_F(ExifSamplesTest, RealPhotosGetTheCaptureDatesTheirReadmeGives) {
    const DateTime uploadTime = DateTime::local({2026, 12, 15, 12, 0, 0});  // the README's clock (UTC here)
    clock.set(uploadTime);
    const Json expectations = Json::parse(readFile(testDataDir() / "exif" / "expected.json"));
    int exifDated = 0;
    int uploadDated = 0;
    for (const auto& sample : expectations.at("files")) {
        const std::string file = sample.at("file");
        SCOPED_TRACE(file);
        const Json& expected = sample.at("expected");
        std::int64_t expectedMs = uploadTime.millisecondsSinceEpoch();
        if (expected.at("stored_date") == "exif") {
            const Json& picked = expected.at("capture_date_picked");
            expectedMs = picked.contains("epoch_ms") ? picked.at("epoch_ms").get<std::int64_t>()
                                                     : picked.at("epoch_ms_if_tz_utc").get<std::int64_t>();
            ++exifDated;
        } else {
            ASSERT_EQ(expected.at("stored_date"), "upload_time");
            ++uploadDated;
        }
        const std::string bytes = readFile(testDataDir() / "exif" / file);
        ASSERT_FALSE(bytes.empty());

        const MediaEntity entity = upload(bytes, file);

        const std::string stem = file.substr(0, file.size() - 4);
        EXPECT_EQ(entity.id, stem + "_" + std::to_string(expectedMs) + ".jpg");
        EXPECT_EQ(entity.mediaDate.millisecondsSinceEpoch(), expectedMs);
        EXPECT_EQ(entity.size, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(readFile(medias() / entity.id), bytes);
    }
    // The set holds both kinds; a loader that found nothing would pass the loop above.
    EXPECT_GE(exifDated, 5);
    EXPECT_GE(uploadDated, 5);
}

}  // namespace
}  // namespace quorvel::test
