// The native plugin working on after the application gave up waiting for it (the bridge's bound, made
// short here): by the time it writes, the photo's and the patient's locks are released, and the patient may
// have been renamed or deleted, or the photo deleted. What it writes then must bring none of them back.

#include <mutex>

#include <gtest/gtest.h>

#include "platform_channel/client/channel_exceptions.hpp"
#include "platform_channel/client/method_channel.hpp"
#include "src/core/async/task_group.hpp"
#include "src/core/async/thread_per_task.hpp"
#include "src/features/api_server/data/utils/leftover_temporary_files.hpp"
#include "src/core/util/utf8_path.hpp"
#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"
#include "tests/features/api_server/data/repositories/store_with_imaging_fixture.hpp"
#include "tests/support/gate.hpp"

namespace quorvel::test {
namespace {

using platform_channel::EncodableMap;
using platform_channel::EncodableValue;

enum class Change { renamePatient, deletePatient, deletePhoto };

struct Case {
    const char* name;
    Change change;
};

// The native resizer over the host without the plugin library, with a bridge that waits a tenth of a
// second.
struct NativeResizerWithoutPlugin final : IImageResizerRepository {
    bool resizeAndRotateToFile(const std::string& outputPath, int quality,
                               std::optional<std::string_view> sourceBytes, const std::string& sourcePath,
                               int maxWidth, int maxHeight) override {
        return native.resizeAndRotateToFile(outputPath, quality, sourceBytes, sourcePath, maxWidth,
                                            maxHeight);
    }

    TempDir noPlugin;
    FakeLogRepository log;
    NativePluginHost host{noPlugin.path(), log};
    NativeImageProcessingBridge bridge{host, std::chrono::milliseconds(100)};
    NativeImageResizerRepository native{bridge, log};
};

// The plugin's failure code for a folder on the way that is missing:
// HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND).
constexpr std::int64_t pathNotFound = -2147024893;  // 0x80070003

// In the plugin's place on the channel, a stand-in that reads the photo when called (a copy stands for what
// the plugin has decoded by then), waits for the gate, then hands the call, on the copy, to the real plugin
// loaded by a host of its own, and answers with the plugin's answer.
class LatePluginAnswerTest : public ::testing::TestWithParam<Case>,
                             public StoreWithImaging<NativeResizerWithoutPlugin> {
  protected:
    LatePluginAnswerTest() {
        gate.hold();
        plugin.setMethodCallHandler([this](const platform_channel::MethodCall& call,
                                           std::unique_ptr<platform_channel::MethodResult> result) {
            const auto& arguments = std::get<EncodableMap>(call.arguments());
            const auto text = [&](const char* key) {
                return std::get<std::string>(arguments.at(EncodableValue(key)));
            };
            std::lock_guard lock(mutex);
            const fs::path decoded = decodedPhotos / (std::to_string(callCount++) + ".jpg");
            writeFile(decoded, readFile(text("sourcePath")));
            pluginThreads.executor()(pluginCalls.add(
                [this, decoded, output = text("outputPath"), maxDimension = std::stoi(text("maxDimension")),
                 quality = std::stoi(text("jpegQuality")),
                 result = std::shared_ptr<platform_channel::MethodResult>(std::move(result))] {
                    gate.pass();
                    std::int64_t code = 0;
                    try {
                        result->success(
                            EncodableValue(realPlugin.process(quality, maxDimension, output, utf8Of(decoded))));
                    } catch (const platform_channel::PlatformChannelException& error) {
                        const auto* failure = std::get_if<std::int64_t>(&error.details());
                        code = failure != nullptr ? *failure : -1;
                        result->error(error.code(), error.message(), error.details());
                    }
                    std::lock_guard lock(mutex);
                    codes.push_back(code);
                }));
        });
    }
    ~LatePluginAnswerTest() override {
        finishPluginCalls();
        plugin.setMethodCallHandler(nullptr);
    }

    // Lets the plugin's calls go on and waits until they have ended; gives their failure codes (0 for a
    // success).
    std::vector<std::int64_t> finishPluginCalls() {
        gate.release();
        pluginCalls.waitUntilDone();
        std::lock_guard lock(mutex);
        return codes;
    }

    TempDir decodedPhotos;
    FakeLogRepository realPluginLog;
    NativePluginHost realPluginHost{PIXMILL_PLUGIN_DIR, realPluginLog};
    NativeImageProcessingBridge realPlugin{realPluginHost};
    platform_channel::MethodChannel plugin{&first.host.messenger(), NativeImageProcessingBridge::channelName,
                                           &platform_channel::StandardMethodCodec::instance()};
    Gate gate;
    std::mutex mutex;
    std::size_t callCount{0};  // under mutex
    std::vector<std::int64_t> codes;
    ThreadPerTask pluginThreads;
    TaskGroup pluginCalls;
};

TEST_P(LatePluginAnswerTest, BringsBackNeitherThePatientFolderNorTheDeletedPhotosOutputs) {
    // The plugin does not answer in time: the in-process resizer makes the thumbnail and the preview.
    const MediaEntity photo = uploadSample("IMG_1.jpg");
    const fs::path patient = patientFolder();
    ASSERT_TRUE(fs::is_regular_file(patient / "thumb" / imaging.getThumbnailFileName(photo.id)));

    ASSERT_TRUE(realPluginHost.isPluginRegistered());
    std::vector<std::string> expectedEntries;
    std::int64_t expectedCode = pathNotFound;
    switch (GetParam().change) {
        case Change::renamePatient:
            patients.updatePatient("u1", patientId, "Jean", "Martin");
            expectedEntries = {"Jean Martin patient_" + patientId};
            break;
        case Change::deletePatient:
            patients.deletePatient("u1", patientId);
            break;
        case Change::deletePhoto:
            media.deleteMedia("u1", patientId, photo.id);
            expectedEntries = {patient.filename().string()};
            expectedCode = 0;  // written, under a name nobody looks for
            break;
    }

    EXPECT_EQ(finishPluginCalls(), (std::vector<std::int64_t>{expectedCode, expectedCode}));
    EXPECT_EQ(userFolderEntries(), expectedEntries);
    if (GetParam().change == Change::deletePhoto) {
        EXPECT_EQ(contentOf(media.getThumbnail("u1", patientId, photo.id)), std::nullopt);
        EXPECT_EQ(contentOf(media.getPreview("u1", patientId, photo.id)), std::nullopt);
        // Only hidden temporary files are left, which the next start removes.
        removeLeftoverTemporaryFiles(source.path(), fs::file_time_type::clock::now() + std::chrono::hours(1),
                                     log);
        for (const char* folder : {"thumb", "preview"}) {
            EXPECT_TRUE(fs::is_empty(patient / folder)) << folder;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, LatePluginAnswerTest,
                         ::testing::Values(Case{"PatientRenamed", Change::renamePatient},
                                           Case{"PatientDeleted", Change::deletePatient},
                                           Case{"PhotoDeleted", Change::deletePhoto}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace quorvel::test
