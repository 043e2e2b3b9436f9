#include "src/features/image_processing/data/native/native_image_resizer_repository.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "platform_channel/client/method_channel.hpp"
#include "src/core/errors/invalid_state_error.hpp"
#include "src/features/image_processing/application/image_resizing_service.hpp"
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/gate.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel {
namespace {

using platform_channel::EncodableMap;
using platform_channel::EncodableValue;
using test::FakeLogRepository;
using test::TempDir;
namespace fs = std::filesystem;

// Reads the header alone and returns the stored size, which takes no account of an EXIF
// orientation. A result of 300 x 400 therefore shows that the pixels themselves were turned.
std::pair<int, int> jpegSize(const fs::path& path) {
    const std::string bytes = test::readFile(path);
    tjhandle handle = tjInitDecompress();
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &width,
                        &height, &subsampling, &colourspace);
    tjDestroy(handle);
    return {width, height};
}

const fs::path samplePhoto =
    test::testDataDir() / "exif" / "mei_Samsung_GT-I9000.jpg";  // 640 x 480, orientation 6

TEST(NativeResizerWithThePlugin, WritesTheOutputThroughThePlugin) {
    FakeLogRepository log;
    NativePluginHost host(PIXMILL_PLUGIN_DIR, log);
    ASSERT_TRUE(host.isPluginRegistered());
    NativeImageProcessingBridge bridge(host);
    NativeImageResizerRepository resizer(bridge, log);
    TempDir folder;
    const fs::path output = folder / "patient" / "thumb" / "IMG_thumb.jpg";
    // Just the patient folder is made here; the thumb folder below it is left for the repository
    // to create.
    fs::create_directory(folder / "patient");

    EXPECT_TRUE(
        resizer.resizeAndRotateToFile(output.string(), 75, std::nullopt, samplePhoto.string(), 400, 400));
    // Shown upright the sample is 480 x 640. Fitting 640 into 400 gives a factor of 0.625, and 480
    // * 0.625 = 300.
    EXPECT_EQ(jpegSize(output), std::make_pair(300, 400));
    // The whole list is compared, so the host's registration line must be the sole message: a
    // successful resize adds nothing.
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "[DEBUG] NativePluginHost: Native image plugin registered from " +
                                  (fs::path(PIXMILL_PLUGIN_DIR) / "pixmill_windows_plugin.so").string()});
}

TEST(NativeResizerWithThePlugin, WritesBothOutputsFromOneCall) {
    FakeLogRepository log;
    NativePluginHost host(PIXMILL_PLUGIN_DIR, log);
    NativeImageProcessingBridge bridge(host);
    NativeImageResizerRepository resizer(bridge, log);
    TempDir folder;
    fs::create_directories(folder / "patient" / "thumb");
    fs::create_directories(folder / "patient" / "preview");
    const ResizedFile outputs[] = {
        {(folder / "patient" / "thumb" / "a_thumb.jpg").string(), 75, 200, 200},
        {(folder / "patient" / "preview" / "a_preview.jpg").string(), 90, 1920, 1920}};
    // Drops the registration line, so that the final check covers the resize alone.
    log.clear();
    EXPECT_TRUE(resizer.resizeAndRotateToFiles(outputs, std::nullopt, samplePhoto.string()));
    EXPECT_EQ(jpegSize(outputs[0].outputPath), std::make_pair(150, 200));
    EXPECT_EQ(jpegSize(outputs[1].outputPath), std::make_pair(480, 640));  // turned, never enlarged
    EXPECT_TRUE(log.entries().empty());
}

TEST(NativeResizerWithoutThePlugin, LogsTheMissingLibraryOnceAndEveryCallAsMissingPlugin) {
    FakeLogRepository log;
    TempDir emptyFolder;
    NativePluginHost host(emptyFolder.path(), log);
    EXPECT_FALSE(host.isPluginRegistered());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, FakeLogRepository::Level::warning);
    EXPECT_TRUE(
        log.entries()[0].message.starts_with("[DEBUG] NativePluginHost: Native image plugin not loaded ("));
    log.clear();

    NativeImageProcessingBridge bridge(host);
    NativeImageResizerRepository resizer(bridge, log);
    TempDir folder;
    // Two calls show that the missing plugin is logged per call, unlike the host's warning, which
    // comes once.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(resizer.resizeAndRotateToFile((folder / "thumb" / "x.jpg").string(), 75, std::nullopt,
                                                   samplePhoto.string(), 400, 400));
    }
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.level, FakeLogRepository::Level::exception);
        EXPECT_EQ(entry.message, "Plugin natif non enregistré lors du redimensionnement d'image");
        EXPECT_NE(entry.errorText.find("MissingPluginException"), std::string::npos) << entry.errorText;
    }
    EXPECT_FALSE(fs::exists(folder / "thumb" / "x.jpg"));
}

// The host without the library, and a stand-in for the plugin on its channel that answers as each test
// says and records what it was sent.
class NativeResizerReplies : public ::testing::Test {
  protected:
    using Answer = std::function<void(const EncodableMap& arguments, platform_channel::MethodResult& result)>;

    // Builds the chain in dependency order, since the bridge refers to the host and the resizer to
    // the bridge. The patient folder is made but not its thumb folder, which the tests expect the
    // repository to add.
    void SetUp() override {
        fs::create_directory(folder / "patient");
        host = std::make_unique<NativePluginHost>(noPlugin.path(), log);
        bridge = std::make_unique<NativeImageProcessingBridge>(*host);
        resizer = std::make_unique<NativeImageResizerRepository>(*bridge, log);
        // Shares the host's messenger and the plugin's channel name, so calls sent by the bridge
        // arrive at this handler.
        plugin = std::make_unique<platform_channel::MethodChannel>(
            &host->messenger(), "quorvel/pixmill", &platform_channel::StandardMethodCodec::instance());
        plugin->setMethodCallHandler([this](const platform_channel::MethodCall& call,
                                            std::unique_ptr<platform_channel::MethodResult> result) {
            const auto* arguments = std::get_if<EncodableMap>(&call.arguments());
            // Guards the vectors while they grow. The lock is held until the answer returns, so a
            // slow answer also holds back the next recorded call.
            std::lock_guard lock(mutex);
            methods.push_back(call.methodName());
            // Arguments that are no map are recorded as an empty one, which keeps methods and
            // received in step, one entry per call.
            received.push_back(arguments != nullptr ? *arguments : EncodableMap{});
            // Looked up before the answer runs, because an answer may write files itself. For
            // processImageOutputs there is no top-level outputPath, so text gives its placeholder
            // and this becomes false.
            outputFolderExisted =
                fs::is_directory(fs::path(text(received.back(), "outputPath")).parent_path());
            answer(received.back(), *result);
        });
        log.clear();
    }
    void TearDown() override {
        // The handler captures this, so it is removed first; the rest is then released in the
        // reverse of the order in which SetUp built it.
        plugin->setMethodCallHandler(nullptr);
        plugin.reset();
        resizer.reset();
        bridge.reset();
        host.reset();
    }

    // A missing key and a value of another type both give the placeholder, so a comparison fails
    // with readable text instead of an exception inside the handler.
    static std::string text(const EncodableMap& arguments, const char* key) {
        const auto found = arguments.find(EncodableValue(key));
        const auto* value = found == arguments.end() ? nullptr : std::get_if<std::string>(&found->second);
        return value != nullptr ? *value : "<not text>";
    }

    bool resize(int maxWidth = 400, int maxHeight = 400, const fs::path& source = samplePhoto) {
        return resizer->resizeAndRotateToFile(output.string(), 75, std::nullopt, source.string(), maxWidth,
                                              maxHeight);
    }

    FakeLogRepository log;
    TempDir noPlugin;
    TempDir folder;
    // Initialised from folder, so it has to be declared after it: members are initialised in
    // declaration order.
    const fs::path output = folder / "patient" / "thumb" / "IMG_thumb.jpg";
    std::unique_ptr<NativePluginHost> host;
    std::unique_ptr<NativeImageProcessingBridge> bridge;
    std::unique_ptr<NativeImageResizerRepository> resizer;
    std::unique_ptr<platform_channel::MethodChannel> plugin;
    std::mutex mutex;
    std::vector<std::string> methods;
    std::vector<EncodableMap> received;
    bool outputFolderExisted{false};
    // The default reports success without a value or a file. The repository then looks for the
    // path it asked for, finds nothing and returns false.
    Answer answer = [](const EncodableMap&, platform_channel::MethodResult& result) {
        result.success();
    };
};

TEST_F(NativeResizerReplies, SendsFourTextArgumentsAfterMakingTheOutputFolder) {
    answer = [](const EncodableMap& arguments, platform_channel::MethodResult& result) {
        test::writeFile(text(arguments, "outputPath"), "jpeg");
        result.success(EncodableValue(text(arguments, "outputPath")));
    };
    EXPECT_TRUE(resize(400, 300));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 4u);
    EXPECT_EQ(text(received[0], "sourcePath"), samplePhoto.string());
    // A hidden temporary file beside the output, which takes the output's name once the plugin answered.
    const fs::path sent = text(received[0], "outputPath");
    EXPECT_EQ(sent.parent_path(), output.parent_path());
    EXPECT_TRUE(sent.filename().string().starts_with(".IMG_thumb.jpg.")) << sent;
    EXPECT_TRUE(sent.filename().string().ends_with(".tmp")) << sent;
    EXPECT_EQ(test::readFile(output), "jpeg");
    EXPECT_FALSE(fs::exists(sent));
    EXPECT_EQ(text(received[0], "maxDimension"), "300");  // the smaller side of the box
    EXPECT_EQ(text(received[0], "jpegQuality"), "75");
    // The folder was absent after SetUp, so the repository must have made it before sending the
    // call.
    EXPECT_TRUE(outputFolderExisted);
    EXPECT_TRUE(log.entries().empty());

    EXPECT_TRUE(
        resizer->resizeAndRotateToFile(output.string(), 90, std::nullopt, samplePhoto.string(), 1920, 1920));
    // A square box passes its side on unchanged, and size and quality belong to the call: the
    // second request carries 1920 and 90, not the first one's 300 and 75.
    EXPECT_EQ(text(received[1], "maxDimension"), "1920");
    EXPECT_EQ(text(received[1], "jpegQuality"), "90");
}

// The thumbnail and preview of samplePhoto, in folders that exist.
class SeveralOutputsReplies : public NativeResizerReplies {
  protected:
    void SetUp() override {
        NativeResizerReplies::SetUp();
        fs::create_directory(folder / "patient" / "thumb");
        fs::create_directory(folder / "patient" / "preview");
    }

    bool resizeBoth() { return resizer->resizeAndRotateToFiles(outputs, std::nullopt, samplePhoto.string()); }

    // The maps of the outputs of a call.
    static std::vector<EncodableMap> outputsOf(const EncodableMap& arguments) {
        // A missing or wrongly typed list gives no maps. An entry that is no map becomes an empty
        // one, so the count still matches what was sent and text shows the placeholder for its
        // keys.
        std::vector<EncodableMap> maps;
        const auto found = arguments.find(EncodableValue("outputs"));
        if (const auto* list = found == arguments.end()
                                   ? nullptr
                                   : std::get_if<platform_channel::EncodableList>(&found->second)) {
            for (const EncodableValue& entry : *list) {
                maps.push_back(std::get_if<EncodableMap>(&entry) ? std::get<EncodableMap>(entry)
                                                                 : EncodableMap{});
            }
        }
        return maps;
    }

    // Writes every output that the arguments name; their paths.
    static platform_channel::EncodableList writeEvery(const EncodableMap& arguments) {
        platform_channel::EncodableList paths;
        for (const EncodableMap& output : outputsOf(arguments)) {
            // The content names the requested size, for example jpeg 400, so a test can tell which
            // file ended up under which name.
            test::writeFile(text(output, "outputPath"), "jpeg " + text(output, "maxDimension"));
            paths.emplace_back(text(output, "outputPath"));
        }
        return paths;
    }

    // Writes every output it is sent and answers their paths; the first `replies` of them when set.
    static Answer writesAll(std::optional<std::size_t> replies = std::nullopt) {
        // The files are written before the replies are cut, so writesAll(1) leaves two files on
        // disk but admits to one path. The count is captured by value because the answer outlives
        // this call.
        return [replies](const EncodableMap& arguments, platform_channel::MethodResult& result) {
            platform_channel::EncodableList paths = writeEvery(arguments);
            paths.resize(replies.value_or(paths.size()));
            result.success(EncodableValue(paths));
        };
    }

    // The names in the output folders.
    std::vector<std::string> namesInOutputFolders() const {
        // Hidden temporary files are listed too, so a leftover would show. Sorting is needed
        // because a directory iterator promises no order.
        std::vector<std::string> names;
        for (const char* name : {"thumb", "preview"}) {
            for (const auto& entry : fs::directory_iterator(folder / "patient" / name)) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    const ResizedFile outputs[2] = {
        {(folder / "patient" / "thumb" / "a_thumb.jpg").string(), 75, 400, 400},
        {(folder / "patient" / "preview" / "a_preview.jpg").string(), 90, 1920, 1920}};
};

TEST_F(SeveralOutputsReplies, SendsEveryOutputInOneCallAndRenamesThemIntoPlace) {
    answer = writesAll();
    EXPECT_TRUE(resizeBoth());
    ASSERT_EQ(methods, std::vector<std::string>{"processImageOutputs"});
    EXPECT_EQ(received[0].size(), 2u);
    EXPECT_EQ(text(received[0], "sourcePath"), samplePhoto.string());
    const std::vector<EncodableMap> sent = outputsOf(received[0]);
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].size(), 3u);
        // Hidden temporary files beside the outputs, which take their names once the plugin answered.
        const fs::path path = text(sent[i], "outputPath");
        EXPECT_EQ(path.parent_path(), fs::path(outputs[i].outputPath).parent_path());
        EXPECT_TRUE(
            path.filename().string().starts_with("." + fs::path(outputs[i].outputPath).filename().string()));
    }
    EXPECT_EQ(text(sent[0], "maxDimension"), "400");
    EXPECT_EQ(text(sent[0], "jpegQuality"), "75");
    EXPECT_EQ(text(sent[1], "maxDimension"), "1920");
    EXPECT_EQ(text(sent[1], "jpegQuality"), "90");
    // The sizes in the contents prove that the two temporary files were not swapped on their way
    // to the final names.
    EXPECT_EQ(test::readFile(outputs[0].outputPath), "jpeg 400");
    EXPECT_EQ(test::readFile(outputs[1].outputPath), "jpeg 1920");
    EXPECT_EQ(namesInOutputFolders(), (std::vector<std::string>{"a_preview.jpg", "a_thumb.jpg"}));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(SeveralOutputsReplies, APluginWithoutTheCallIsAskedOnceAndNothingIsLogged) {
    answer = [](const EncodableMap&, platform_channel::MethodResult& result) {
        result.notImplemented();
    };
    EXPECT_FALSE(resizeBoth());
    // The second call must not reach the channel: after notImplemented the repository side
    // remembers that the plugin lacks this method, so methods keeps a single entry. The
    // single-output call differs, as it logs the same reply as a missing plugin.
    EXPECT_FALSE(resizeBoth());
    EXPECT_EQ(methods, std::vector<std::string>{"processImageOutputs"});
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(namesInOutputFolders().empty());
}

TEST_F(SeveralOutputsReplies, AFailureIsLoggedAndLeavesNoFileUnderAnyName) {
    struct Case {
        const char* name;
        Answer answer;
        std::string message;
    };
    // Unlike notImplemented, these failures do not stop later attempts: the same resizer is used
    // throughout, and each case has to produce a log entry of its own.
    const std::vector<Case> cases = {
        {"native error",
         [](const EncodableMap& arguments, platform_channel::MethodResult& result) {
             writeEvery(arguments);  // files written, then a failure
             result.error("native_error", "Echec du traitement", EncodableValue(std::int64_t{-2147024894}));
         },
         NativeImageResizerRepository::channelErrorMessage},
        {"one path for two outputs", writesAll(1), NativeImageResizerRepository::unexpectedErrorMessage},
        {"a text",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue("x"));
         },
         NativeImageResizerRepository::unexpectedErrorMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answer = c.answer;
        EXPECT_FALSE(resizeBoth());
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, c.message);
        // Two of the cases wrote temporary files before failing, so an empty listing shows that
        // the repository removed them.
        EXPECT_TRUE(namesInOutputFolders().empty());
    }
}

// The bool depends on a file and not on the plugin's word. A reply without a value stands for the
// requested path; a reply with a path is checked as it is, even when it lies outside the output
// folder.
TEST_F(NativeResizerReplies, TheResultIsWhetherTheRepliedFileExists) {
    struct Case {
        const char* name;
        Answer answer;
        bool expected;
    };
    const fs::path elsewhere = folder / "elsewhere.jpg";
    test::writeFile(elsewhere, "jpeg");
    const std::vector<Case> cases = {
        {"no value: the output path, written",
         [](const EncodableMap& arguments, platform_channel::MethodResult& result) {
             test::writeFile(text(arguments, "outputPath"), "jpeg");
             result.success();
         },
         true},
        {"no value: the output path, missing",
         [](const EncodableMap&, platform_channel::MethodResult& result) { result.success(); }, false},
        {"a path that exists",
         [&](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue(elsewhere.string()));
         },
         true},
        {"a path that does not exist",
         [&](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue((folder / "never.jpg").string()));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case can leave a file under this name, which must not count for a later one.
        fs::remove(output);
        answer = c.answer;
        EXPECT_EQ(resize(), c.expected);
        EXPECT_TRUE(log.entries().empty());
    }
}

TEST_F(NativeResizerReplies, LogsEachKindOfFailureAndReturnsFalse) {
    struct Case {
        const char* name;
        Answer answer;
        std::string message;
        std::string errorText;
    };
    // An error reply keeps its code, message and details in the text, with null for absent
    // details. A success whose value cannot be a path counts as unexpected, and the value is
    // appended as text: 5 for the number, [a] for the list.
    const std::vector<Case> cases = {
        {"native error",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.error("native_error", "Echec du traitement", EncodableValue(std::int64_t{-2147024894}));
         },
         NativeImageResizerRepository::channelErrorMessage,
         "PlatformChannelException(native_error, Echec du traitement, -2147024894)"},
        {"invalid arguments",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.error("invalid_args", "sourcePath ou outputPath manquant");
         },
         NativeImageResizerRepository::channelErrorMessage,
         "PlatformChannelException(invalid_args, sourcePath ou outputPath manquant, null)"},
        {"not implemented",
         [](const EncodableMap&, platform_channel::MethodResult& result) { result.notImplemented(); },
         NativeImageResizerRepository::missingPluginMessage,
         "MissingPluginException(No implementation found for method processImage on channel "
         "quorvel/pixmill)"},
        {"empty text",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue(""));
         },
         NativeImageResizerRepository::unexpectedErrorMessage,
         "Bad state: Réponse inattendue du plugin natif: "},
        {"a number",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue(std::int32_t{5}));
         },
         NativeImageResizerRepository::unexpectedErrorMessage,
         "Bad state: Réponse inattendue du plugin natif: 5"},
        {"a list",
         [](const EncodableMap&, platform_channel::MethodResult& result) {
             result.success(EncodableValue(platform_channel::EncodableList{"a"}));
         },
         NativeImageResizerRepository::unexpectedErrorMessage,
         "Bad state: Réponse inattendue du plugin natif: [a]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        answer = c.answer;
        EXPECT_FALSE(resize());
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, FakeLogRepository::Level::exception);
        EXPECT_EQ(entries[0].message, c.message);
        EXPECT_EQ(entries[0].errorText, c.errorText);
    }
    // The endings are checked apart from the cases above, which compare against these same
    // constants and would accept any wording.
    for (const char* message : {NativeImageResizerRepository::channelErrorMessage,
                                NativeImageResizerRepository::missingPluginMessage,
                                NativeImageResizerRepository::unexpectedErrorMessage}) {
        EXPECT_TRUE(std::string_view(message).ends_with("lors du redimensionnement d'image"));
    }
}

TEST_F(NativeResizerReplies, AMissingSourceMakesNoCallAndLogsNothing) {
    EXPECT_FALSE(resize(400, 400, folder / "missing.jpg"));
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(log.entries().empty());
    // The source is checked before the output folder is made, so a refused call leaves nothing on
    // disk.
    EXPECT_FALSE(fs::exists(output.parent_path()));
}

TEST_F(NativeResizerReplies, AnOutputFolderThatCannotBeMadeIsThrown) {
    // A plain file under the folder's name makes the creation fail. That error leaves the
    // repository as an exception, unlike plugin failures, which are logged and turned into false.
    test::writeFile(folder / "patient" / "thumb", "a file where the thumbnail folder should be");
    EXPECT_THROW(resize(), fs::filesystem_error);
    EXPECT_TRUE(received.empty());
}

TEST_F(NativeResizerReplies, APatientFolderGoneMeanwhileIsNeverMadeAgain) {
    // Renamed or deleted by another device between the photo's storing and its thumbnail.
    fs::remove_all(folder / "patient");
    // The repository may add the last folder level but not its parent. Creating the whole path
    // would bring back a patient folder that was moved or deleted, so the call throws and sends
    // nothing.
    EXPECT_THROW(resize(), fs::filesystem_error);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(fs::exists(folder / "patient"));
}

TEST_F(NativeResizerReplies, APluginThatDoesNotAnswerInTimeIsAFailureAndTheInProcessResizerTakesOver) {
    // A bridge that waits a tenth of a second, and a plugin that answers (too late) after half a second.
    NativeImageProcessingBridge impatientBridge(*host, std::chrono::milliseconds(100));
    NativeImageResizerRepository impatient(impatientBridge, log);
    PortableImageResizerRepository portable;
    ImageResizingService resizing(impatient, portable);
    answer = [](const EncodableMap& arguments, platform_channel::MethodResult& result) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        test::writeFile(text(arguments, "outputPath"), "late plugin output");
        result.success(EncodableValue(text(arguments, "outputPath")));
    };
    resizing.resizeAndRotateToFile(output.string(), 75, std::nullopt, samplePhoto.string(), 400, 400);
    // Had the bridge waited for the answer, the plugin's (fake) file would be there.
    EXPECT_EQ(jpegSize(output), std::make_pair(300, 400));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, NativeImageResizerRepository::unexpectedErrorMessage);
    EXPECT_EQ(entries[0].errorText, "Bad state: Pas de réponse du plugin natif après 100 ms");
}

TEST_F(NativeResizerReplies, ALateAnswerNeverWritesTheOutputsName) {
    // The bridge gives up after a tenth of a second; the plugin goes on and writes what it was asked for
    // once the test lets it (by then the photo may have been deleted with its thumbnail).
    NativeImageProcessingBridge impatientBridge(*host, std::chrono::milliseconds(100));
    NativeImageResizerRepository impatient(impatientBridge, log);
    test::Gate late;
    // Held before the call starts, so the handler cannot slip through ahead of the timeout.
    late.hold();
    std::promise<void> written;
    answer = [&](const EncodableMap& arguments, platform_channel::MethodResult& result) {
        late.pass();
        test::writeFile(text(arguments, "outputPath"), "late plugin output");
        written.set_value();
        result.success(EncodableValue(text(arguments, "outputPath")));
    };
    auto resizing = std::async(std::launch::async, [&] {
        return impatient.resizeAndRotateToFile(output.string(), 75, std::nullopt, samplePhoto.string(), 400,
                                               400);
    });
    EXPECT_FALSE(resizing.get());
    // Opened only after the false result is in, so the write surely comes after the bridge gave
    // up.
    late.release();
    // Waits for the late write; checking the folder sooner could pass simply because nothing had
    // been written yet.
    written.get_future().get();

    // The plugin knows just the temporary path, and the rename belongs to the call that has
    // already returned, so the real name stays free.
    EXPECT_FALSE(fs::exists(output));
    for (const auto& entry : fs::directory_iterator(output.parent_path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with('.') && name.ends_with(".tmp")) << name;  // swept at the next start
    }
}

TEST_F(NativeResizerReplies, TheBridgeRefusesToWaitOnThePlatformThread) {
    std::promise<std::string> refusal;
    answer = [&](const EncodableMap&, platform_channel::MethodResult& result) {
        try {
            // A nested call would need this same thread to run its handler, so waiting for it here
            // could not end with an answer; the bridge throws instead.
            bridge->process(75, 400, "/out.jpg", samplePhoto.string());
            refusal.set_value("no error");
        } catch (const InvalidStateError& error) {
            refusal.set_value(error.message());
        }
        // Still answers the outer call, which would otherwise wait until the bridge's time limit.
        result.success();
    };
    resize();
    EXPECT_EQ(refusal.get_future().get(),
              "The native image plugin cannot be waited for on the platform thread");
}

}  // namespace
}  // namespace quorvel
