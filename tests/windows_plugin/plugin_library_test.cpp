// The plugin as the host sees it: the built shared library, loaded and registered through its export.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform_channel/host/dynamic_library.hpp"
#include "tests/platform_channel/channel_fixture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/windows_plugin/jpeg_test_files.hpp"

namespace pixmill {
namespace {

using platform_channel::EncodableMap;
using platform_channel::EncodableValue;
using platform_channel::test::Answer;
namespace fs = std::filesystem;

// The directory is a macro set outside this file, and fileName turns the bare library name into a
// file name, so the tests carry no prefix or extension of their own.
const fs::path libraryPath =
    fs::path(PIXMILL_PLUGIN_DIR) / platform_channel::DynamicLibrary::fileName("pixmill_windows_plugin");

// Throws rather than asserting, because ASSERT macros work only in functions returning void.
// GoogleTest turns the exception into a failure of the calling test and shows the loader's error
// text.
platform_channel::DynamicLibrary loadPlugin() {
    std::string error;
    auto library = platform_channel::DynamicLibrary::open(libraryPath, error);
    if (!library) {
        throw std::runtime_error(error);
    }
    return *library;
}

TEST(PluginLibrary, ExportsTheCEntryPointPlainAndTheCppOneDecorated) {
    const platform_channel::DynamicLibrary library = loadPlugin();
    EXPECT_NE(library.symbol("PixmillWindowsPluginCApiRegisterWithRegistrar"), nullptr);
    EXPECT_EQ(library.symbol("PixmillWindowsPluginRegisterWithRegistrar"), nullptr);
    // The Itanium C++ ABI form of the name: _Z, the length 41 and the function name, then
    // P17QvPluginRegistrar for a pointer to a type whose name has 17 characters. Renaming the
    // function or changing its parameter changes this string.
    EXPECT_NE(library.symbol("_Z41PixmillWindowsPluginRegisterWithRegistrarP17QvPluginRegistrar"), nullptr);
    // Nothing else of the plugin leaks out: its copy of the channel classes stays inside.
    EXPECT_EQ(library.symbol("_ZN7pixmill16ProcessImageFileERKNSt10filesystem7__cxx114pathES4_ii"), nullptr);
}

// Plays the host around the plugin: the engine supplies the registrar, the plugin registers with
// it, and calls go out through channel while their results land in answers under the index given
// to send.
class LoadedPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        const platform_channel::DynamicLibrary library = loadPlugin();
        const auto registerPlugin = reinterpret_cast<void (*)(QvPluginRegistrarRef)>(
            library.symbol("PixmillWindowsPluginCApiRegisterWithRegistrar"));
        // A fatal failure here skips the test body, but TearDown still runs; resetting the
        // pointers that are still empty does nothing.
        ASSERT_NE(registerPlugin, nullptr);
        engine = std::make_unique<platform_channel::PlatformEngine>();
        QvPluginRegistrarRef registrar = engine->registrarForPlugin("PixmillWindowsPlugin");
        engine->runOnPlatformThread([&] { registerPlugin(registrar); });
        messenger = std::make_unique<platform_channel::BinaryMessengerImpl>(engine->messenger());
        channel = std::make_unique<platform_channel::MethodChannel>(
            messenger.get(), "quorvel/pixmill", &platform_channel::StandardMethodCodec::instance());
        answers = std::make_unique<platform_channel::test::AnswerCollector>(*engine);
    }
    void TearDown() override { shutDown(); }
    // Takes things down in reverse order of creation, since the channel holds a raw pointer to the
    // messenger. The collector stays, so a test can still read its answers afterwards. A second
    // call, from TearDown, finds empty pointers and does nothing.
    void shutDown() {
        channel.reset();
        messenger.reset();
        engine.reset();
    }

    // The index ties a call to its answer, so each call within a test needs its own.
    void send(std::size_t index, const std::string& method, EncodableValue arguments) {
        channel->invokeMethod(method, std::move(arguments), answers->resultFor(index));
    }

    // Every value travels as a string, the numbers included.
    static EncodableMap arguments(const fs::path& source, const fs::path& output,
                                  const std::string& maxDimension) {
        return {{EncodableValue("sourcePath"), EncodableValue(source.string())},
                {EncodableValue("outputPath"), EncodableValue(output.string())},
                {EncodableValue("maxDimension"), EncodableValue(maxDimension)},
                {EncodableValue("jpegQuality"), EncodableValue("75")}};
    }

    std::unique_ptr<platform_channel::PlatformEngine> engine;
    std::unique_ptr<platform_channel::BinaryMessengerImpl> messenger;
    std::unique_ptr<platform_channel::MethodChannel> channel;
    std::unique_ptr<platform_channel::test::AnswerCollector> answers;
    quorvel::test::TempDir folder;
};

TEST_F(LoadedPlugin, ProcessesAPhotoOnItsChannel) {
    const fs::path source = quorvel::test::testDataDir() / "exif" / "mei_Samsung_GT-I9000.jpg";
    // Nothing here creates the thumb folder, so success also depends on the missing parent being
    // made.
    const fs::path output = folder / "thumb" / "IMG_thumb.jpg";
    send(0, "processImage", EncodableValue(arguments(source, output, "400")));
    const Answer answer = answers->await(0);
    ASSERT_EQ(answer.kind, Answer::Kind::success) << answer.code << " " << answer.message;
    EXPECT_EQ(answer.value, EncodableValue(output.string()));
    const auto image = test::decodeJpegFile(output);
    ASSERT_TRUE(image.has_value());
    // The limit of 400 applies to the longer side, which is the height once the photo is turned;
    // unturned, it would come out 400 wide and 300 high.
    EXPECT_EQ(image->width, 300);  // orientation 6: turned upright
    EXPECT_EQ(image->height, 400);

    send(1, "processImage", EncodableValue(arguments(folder / "missing.jpg", folder / "x.jpg", "400")));
    const Answer failure = answers->await(1);
    EXPECT_EQ(failure.code, "native_error");
    EXPECT_EQ(failure.value, EncodableValue(std::int64_t{-2147024894}));

    // Only the lower-case i differs from the valid first call, so the name alone must cause the
    // refusal.
    send(2, "processimage", EncodableValue(arguments(source, output, "400")));
    EXPECT_EQ(answers->await(2).kind, Answer::Kind::notImplemented);
}

TEST_F(LoadedPlugin, ShutdownWhileCallsRunAnswersEachCallOnce) {
    const fs::path source = folder / "big.jpg";
    quorvel::test::writeFile(source, test::testJpeg(3000, 2000));
    constexpr int count = 8;
    for (int i = 0; i < count; ++i) {
        // Each call writes its own file, so the wait below can tell which of them have finished.
        send(static_cast<std::size_t>(i), "processImage",
             EncodableValue(arguments(source, folder / (std::to_string(i) + ".jpg"), "1920")));
    }
    shutDown();
    // Calls that finished before the shutdown have their answer, the others were answered by the host;
    // the late answers of their threads are dropped.
    for (int i = 0; i < count; ++i) {
        const Answer answer = answers->await(static_cast<std::size_t>(i));
        EXPECT_TRUE(answer.kind == Answer::Kind::success || answer.kind == Answer::Kind::notImplemented);
        // A late answer that still got through would raise this count to 2.
        EXPECT_EQ(answers->answerCount(static_cast<std::size_t>(i)), 1);
    }
    // The threads still finish their files; their answers have nowhere to go, so the files are the only
    // sign to wait for before the folder is removed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The 60 seconds are shared by all eight files, not granted to each. Once they are over, the
    // inner loop ends and each missing file is reported instead of hanging the test.
    for (int i = 0; i < count; ++i) {
        while (!fs::exists(folder / (std::to_string(i) + ".jpg")) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(fs::exists(folder / (std::to_string(i) + ".jpg")));
    }
}

}  // namespace
}  // namespace pixmill
