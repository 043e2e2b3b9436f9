/*
 * Drives PixmillWindowsPlugin through method calls on a platform engine and checks both the
 * arguments that reach the image pipeline and the answers that come back. The fixture's start
 * builds an app side and a plugin side that share a channel name and codec, and puts a recorder in
 * the pipeline's place. A call travels from the app channel to HandleMethodCall and, if its
 * arguments are accepted, to the recorder; the result returns through the AnswerCollector under
 * the index of the call. The name of the source file decides whether the recorder succeeds, fails
 * or throws.
 */
#include "windows_plugin/pixmill_windows_plugin.hpp"

#include <new>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "platform_channel/client/plugin_registrar_manager.hpp"
#include "tests/platform_channel/channel_fixture.hpp"

namespace pixmill {
namespace {

using platform_channel::EncodableList;
using platform_channel::EncodableMap;
using platform_channel::EncodableValue;
using platform_channel::test::Answer;

// Keeps its own copy of the outputs, because the pipeline is handed a span that is just a view of
// them.
struct ProcessedCall {
    std::filesystem::path sourcePath;
    std::vector<ImageOutput> outputs;
};

// The plugin on a real engine and messenger, with the image pipeline replaced by a recorder so that the
// arguments it would get, and the answers for its results, can be checked.
class PixmillWindowsPluginTest : public ::testing::Test {
  protected:
    // By default the plugin starts real threads, so the recorder runs beside the test's own
    // thread.
    void SetUp() override { start(PixmillWindowsPlugin::startDetachedThread); }
    void TearDown() override { stop(); }

    // Can be called again after stop with another thread starter: the engine, both channels and
    // the answer collector are then made anew, while next and calls go on from where they were.
    void start(PixmillWindowsPlugin::ThreadStarter threadStarter) {
        engine = std::make_unique<platform_channel::PlatformEngine>();
        appMessenger = std::make_unique<platform_channel::BinaryMessengerImpl>(engine->messenger());
        // The channel holds a plain pointer to appMessenger, which therefore has to outlive it;
        // stop releases them in that order.
        appChannel = std::make_unique<platform_channel::MethodChannel>(
            appMessenger.get(), PixmillWindowsPlugin::channelName,
            &platform_channel::StandardMethodCodec::instance());
        answers = std::make_unique<platform_channel::test::AnswerCollector>(*engine);
        QvPluginRegistrarRef registrar = engine->registrarForPlugin("PixmillWindowsPlugin");
        // Registration is done on the platform thread. The lambda refers to locals of start,
        // registrar and threadStarter among them, so it has to be finished before start returns.
        engine->runOnPlatformThread([&] {
            auto* pluginRegistrar =
                platform_channel::PluginRegistrarManager::instance().getRegistrar(registrar);
            auto channel = std::make_shared<platform_channel::MethodChannel>(
                pluginRegistrar->messenger(), PixmillWindowsPlugin::channelName,
                &platform_channel::StandardMethodCodec::instance());
            auto plugin = std::make_unique<PixmillWindowsPlugin>(
                channel, std::move(threadStarter),
                [this](const std::filesystem::path& source, std::span<const ImageOutput> outputs) {
                    // Several workers may get here at once. The guard also releases the mutex when
                    // one of the throws below leaves the function.
                    std::lock_guard lock(mutex);
                    // Recorded before the outcome is chosen, so calls that fail or throw are in
                    // the list as well.
                    calls.push_back({source, {outputs.begin(), outputs.end()}});
                    if (source.filename() == "throws.jpg") {
                        throw std::runtime_error("pipeline bug");
                    }
                    if (source.filename() == "exhausts.jpg") {
                        throw std::bad_alloc();
                    }
                    // These file names are the switches the tests use; with other names the
                    // pipeline reports success.
                    return source.filename() == "fails.jpg" ? hr::fileNotFound : hr::ok;
                });
            // Taken before the plugin is moved into the registrar. Moving the unique_ptr leaves
            // the object where it is, so the pointer stays good for as long as the registrar keeps
            // the plugin.
            PixmillWindowsPlugin* handler = plugin.get();
            channel->setMethodCallHandler([handler](const platform_channel::MethodCall& call,
                                                    std::unique_ptr<platform_channel::MethodResult> result) {
                handler->HandleMethodCall(call, std::move(result));
            });
            pluginRegistrar->addPlugin(std::move(plugin));
        });
    }

    // Takes things down in the reverse order of start: the channel uses the messenger, and the
    // messenger was made from the engine.
    void stop() {
        appChannel.reset();
        appMessenger.reset();
        engine.reset();
    }

    // Sends one call and blocks until its answer is there. Each call takes the next free index, so
    // an answer cannot be mistaken for that of an earlier call.
    Answer call(const std::string& method, EncodableValue arguments) {
        const std::size_t index = next++;
        appChannel->invokeMethod(method, std::move(arguments), answers->resultFor(index));
        return answers->await(index);
    }

    // A complete, valid argument map, with the numbers as text. Tests change or erase single
    // entries of it, so that a refusal or a default can be traced to that one entry.
    static EncodableMap arguments(EncodableValue maxDimension = EncodableValue("400"),
                                  EncodableValue quality = EncodableValue("75")) {
        return {{EncodableValue("sourcePath"), EncodableValue("/photos/IMG_0042.jpg")},
                {EncodableValue("outputPath"), EncodableValue("C:/Photos/thumb/IMG_0042_thumb.jpg")},
                {EncodableValue("maxDimension"), std::move(maxDimension)},
                {EncodableValue("jpegQuality"), std::move(quality)}};
    }

    // Returns a copy made under the lock. The pipeline records a call before its result can be
    // answered, so after a successful answer the record is in place. With nothing recorded the
    // test is marked as failed and gets an empty ProcessedCall.
    ProcessedCall lastCall() {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(calls.empty());
        return calls.empty() ? ProcessedCall{} : calls.back();
    }

    std::unique_ptr<platform_channel::PlatformEngine> engine;
    std::unique_ptr<platform_channel::BinaryMessengerImpl> appMessenger;
    std::unique_ptr<platform_channel::MethodChannel> appChannel;
    std::unique_ptr<platform_channel::test::AnswerCollector> answers;
    std::size_t next{0};
    // Guards calls, which worker threads write and the test reads.
    std::mutex mutex;
    std::vector<ProcessedCall> calls;
};

TEST_F(PixmillWindowsPluginTest, AnswersTheOutputPathExactlyAsSent) {
    const Answer answer = call("processImage", EncodableValue(arguments()));
    EXPECT_EQ(answer.kind, Answer::Kind::success);
    // Compared as text, so a path rewritten on its way through the plugin, with other slashes for
    // instance, would fail here.
    EXPECT_EQ(answer.value, EncodableValue("C:/Photos/thumb/IMG_0042_thumb.jpg"));
    const ProcessedCall processed = lastCall();
    EXPECT_EQ(processed.sourcePath, std::filesystem::path("/photos/IMG_0042.jpg"));
    ASSERT_EQ(processed.outputs.size(), 1u);
    EXPECT_EQ(processed.outputs[0].outputPath, std::filesystem::path("C:/Photos/thumb/IMG_0042_thumb.jpg"));
    EXPECT_EQ(processed.outputs[0].maxDimension, 400);
    EXPECT_EQ(processed.outputs[0].jpegQuality, 75);
}

TEST_F(PixmillWindowsPluginTest, SeveralOutputsInOneCallAreAnsweredWithTheirPathsInOrder) {
    const EncodableMap preview = {
        {EncodableValue("outputPath"), EncodableValue("C:/p/preview/a_preview.jpg")},
        {EncodableValue("maxDimension"), EncodableValue("1920")},
        {EncodableValue("jpegQuality"), EncodableValue("90")}};
    // Its numbers are out of range on purpose: "0" has to become the default 1920 and "150" the
    // upper limit 100.
    const EncodableMap thumbnail = {{EncodableValue("outputPath"), EncodableValue("C:/p/thumb/a_thumb.jpg")},
                                    {EncodableValue("maxDimension"), EncodableValue("0")},
                                    {EncodableValue("jpegQuality"), EncodableValue("150")}};
    const EncodableMap values = {
        {EncodableValue("sourcePath"), EncodableValue("/photos/a.jpg")},
        {EncodableValue("outputs"), EncodableValue(EncodableList{thumbnail, preview})}};
    const Answer answer = call("processImageOutputs", EncodableValue(values));
    EXPECT_EQ(answer.kind, Answer::Kind::success);
    EXPECT_EQ(answer.value,
              EncodableValue(EncodableList{"C:/p/thumb/a_thumb.jpg", "C:/p/preview/a_preview.jpg"}));
    const ProcessedCall processed = lastCall();
    EXPECT_EQ(processed.sourcePath, std::filesystem::path("/photos/a.jpg"));
    ASSERT_EQ(processed.outputs.size(), 2u);
    // Each output's numbers are read like those of a single call: the same defaults and limits.
    EXPECT_EQ(processed.outputs[0].outputPath, std::filesystem::path("C:/p/thumb/a_thumb.jpg"));
    EXPECT_EQ(processed.outputs[0].maxDimension, 1920);
    EXPECT_EQ(processed.outputs[0].jpegQuality, 100);
    EXPECT_EQ(processed.outputs[1].maxDimension, 1920);
    EXPECT_EQ(processed.outputs[1].jpegQuality, 90);

    EncodableMap failing = values;
    failing[EncodableValue("sourcePath")] = EncodableValue("/photos/fails.jpg");
    const Answer failure = call("processImageOutputs", EncodableValue(failing));
    EXPECT_EQ(failure.kind, Answer::Kind::error);
    EXPECT_EQ(failure.code, "native_error");
    // One failing result answers the whole call, with a single code and no list of paths.
    EXPECT_EQ(failure.value, EncodableValue(std::int64_t{-2147024894}));
}

TEST_F(PixmillWindowsPluginTest, AnswersAFailureWithTheCodeSignExtended) {
    EncodableMap failing = arguments();
    failing[EncodableValue("sourcePath")] = EncodableValue("/photos/fails.jpg");
    const Answer answer = call("processImage", EncodableValue(failing));
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.code, "native_error");
    EXPECT_EQ(answer.message, "Echec du traitement");
    // As a signed 32-bit number 0x80070002 is 2147942402 - 4294967296 = -2147024894, and widening
    // to 64 bits keeps that sign. Widened without the sign it would arrive as 2147942402.
    EXPECT_EQ(answer.value, EncodableValue(std::int64_t{-2147024894}));  // 0x80070002
}

TEST_F(PixmillWindowsPluginTest, RefusesOtherMethodsAndBadArgumentsAtOnce) {
    struct Case {
        const char* name;
        std::string method;
        EncodableValue arguments;
        Answer::Kind kind;
        std::string message;
    };
    EncodableMap integerSource = arguments();
    // An integer is not turned into the text "42": a path has to be sent as a string.
    integerSource[EncodableValue("sourcePath")] = EncodableValue(std::int32_t{42});
    EncodableMap emptyOutput = arguments();
    emptyOutput[EncodableValue("outputPath")] = EncodableValue("");
    EncodableMap noSource = arguments();
    noSource.erase(EncodableValue("sourcePath"));
    const auto outputsOf = [](EncodableValue outputs) {
        return EncodableValue(EncodableMap{{EncodableValue("sourcePath"), EncodableValue("/photos/a.jpg")},
                                           {EncodableValue("outputs"), std::move(outputs)}});
    };
    // This entry is valid by itself, so in the mixed lists below the refusal comes from the second
    // entry.
    const EncodableValue oneOutput(arguments());
    // One more than the limit of 8 that the message names.
    const EncodableList nineOutputs(9, oneOutput);
    // Method names are compared with their case. An empty path, a missing one and one of the wrong
    // type share a message, as do the unusable forms of "outputs"; the count of outputs has its
    // own.
    const std::vector<Case> cases = {
        {"another case", "processimage", EncodableValue(arguments()), Answer::Kind::notImplemented, ""},
        {"another method", "resize", EncodableValue(arguments()), Answer::Kind::notImplemented, ""},
        {"list", "processImage", EncodableValue(EncodableList{"a", "b"}), Answer::Kind::error,
         "Arguments attendus non fournis"},
        {"none", "processImage", EncodableValue(), Answer::Kind::error, "Arguments attendus non fournis"},
        {"source as an integer", "processImage", EncodableValue(integerSource), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"empty output", "processImage", EncodableValue(emptyOutput), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"no source", "processImage", EncodableValue(noSource), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"outputs: none", "processImageOutputs", EncodableValue(arguments()), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"outputs: empty list", "processImageOutputs", outputsOf(EncodableValue(EncodableList{})),
         Answer::Kind::error, "sourcePath ou outputPath manquant"},
        {"outputs: an entry without its path", "processImageOutputs",
         outputsOf(EncodableValue(EncodableList{oneOutput, EncodableValue(emptyOutput)})),
         Answer::Kind::error, "sourcePath ou outputPath manquant"},
        {"outputs: an entry that is not a map", "processImageOutputs",
         outputsOf(EncodableValue(EncodableList{oneOutput, EncodableValue("x.jpg")})), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"outputs: a map", "processImageOutputs", outputsOf(oneOutput), Answer::Kind::error,
         "sourcePath ou outputPath manquant"},
        {"outputs: too many", "processImageOutputs", outputsOf(EncodableValue(nineOutputs)),
         Answer::Kind::error, "Trop de sorties demandées (au plus 8)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = call(c.method, c.arguments);
        EXPECT_EQ(answer.kind, c.kind);
        if (c.kind == Answer::Kind::error) {
            EXPECT_EQ(answer.code, "invalid_args");
            EXPECT_EQ(answer.message, c.message);
            // Refused arguments carry no value, unlike a native_error, whose value is the failure
            // code.
            EXPECT_EQ(answer.value, EncodableValue());
        }
    }
    // No case may reach the pipeline, not even a list whose first entry is good: a call is refused
    // as a whole before any work starts.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(calls.empty());
}

TEST_F(PixmillWindowsPluginTest, AppliesTheDefaultsAndLimitsOfTheNumbers) {
    struct Case {
        const char* name;
        std::optional<EncodableValue> maxDimension;  // none: absent
        std::optional<EncodableValue> quality;
        std::int32_t expectedMaxDimension;
        std::int32_t expectedQuality;
    };
    // A dimension that is zero, negative or too large for 32 bits (4000000000 is above 2147483647)
    // falls back to 1920, while a quality out of range moves to the nearest limit, 1 or 100.
    // Fractions are cut, not rounded (399.9 gives 399), and text is read up to its first character
    // that is no digit ("400px" gives 400). An int32 counts as unreadable and gives the defaults.
    const std::vector<Case> cases = {
        {"text", EncodableValue("1920"), EncodableValue("90"), 1920, 90},
        {"int32 is not read", EncodableValue(std::int32_t{400}), EncodableValue(std::int32_t{75}), 1920, 90},
        {"int64", EncodableValue(std::int64_t{400}), EncodableValue(std::int64_t{75}), 400, 75},
        {"double", EncodableValue(399.9), EncodableValue(74.5), 399, 74},
        {"zero", EncodableValue("0"), EncodableValue("0"), 1920, 1},
        {"negative", EncodableValue("-5"), EncodableValue("-5"), 1920, 1},
        {"unreadable", EncodableValue("abc"), EncodableValue("abc"), 1920, 90},
        {"trailing text", EncodableValue("400px"), EncodableValue("75%"), 400, 75},
        {"above the range", EncodableValue("4000000000"), EncodableValue("150"), 1920, 100},
        {"absent", std::nullopt, std::nullopt, 1920, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodableMap values = arguments();
        // Both numbers are removed first, so that a case without a value tests a missing key and
        // not the 400 and 75 of arguments().
        values.erase(EncodableValue("maxDimension"));
        values.erase(EncodableValue("jpegQuality"));
        if (c.maxDimension) {
            values[EncodableValue("maxDimension")] = *c.maxDimension;
        }
        if (c.quality) {
            values[EncodableValue("jpegQuality")] = *c.quality;
        }
        // Unusable numbers do not refuse a call: each case has to succeed and hand the replaced
        // values to the pipeline.
        ASSERT_EQ(call("processImage", EncodableValue(values)).kind, Answer::Kind::success);
        const ProcessedCall processed = lastCall();
        ASSERT_EQ(processed.outputs.size(), 1u);
        EXPECT_EQ(processed.outputs[0].maxDimension, c.expectedMaxDimension);
        EXPECT_EQ(processed.outputs[0].jpegQuality, c.expectedQuality);
    }
}

TEST_F(PixmillWindowsPluginTest, ManyCallsAtOnceAreEachAnsweredWithTheirOwnPath) {
    constexpr int count = 64;
    // All calls are sent before one is awaited, so their workers can overlap and finish in any
    // order. The loop index serves as the answer index, without advancing next, so call() must not
    // be mixed into this test.
    for (int i = 0; i < count; ++i) {
        EncodableMap values = arguments();
        values[EncodableValue("outputPath")] = EncodableValue("/out/" + std::to_string(i) + ".jpg");
        appChannel->invokeMethod("processImage", EncodableValue(values),
                                 answers->resultFor(static_cast<std::size_t>(i)));
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(answers->await(static_cast<std::size_t>(i)).value,
                  EncodableValue("/out/" + std::to_string(i) + ".jpg"));
    }
    // An empty task sent through the platform thread, so that a second answer queued there ahead
    // of it is counted before the check below.
    engine->runOnPlatformThread([] {});
    for (int i = 0; i < count; ++i) {
        // The await above is content with a first answer; the count also catches a call answered
        // twice.
        EXPECT_EQ(answers->answerCount(static_cast<std::size_t>(i)), 1);
    }
}

TEST_F(PixmillWindowsPluginTest, APipelineThatThrowsIsANativeErrorAndTheHostLivesOn) {
    const struct {
        const char* source;
        // A std::runtime_error is answered with 0x80004005, the general failure, and
        // std::bad_alloc with 0x8007000E, out of memory.
        std::uint32_t code;
    } cases[] = {{"/photos/throws.jpg", 0x80004005u}, {"/photos/exhausts.jpg", 0x8007000Eu}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EncodableMap values = arguments();
        values[EncodableValue("sourcePath")] = EncodableValue(c.source);
        const Answer answer = call("processImage", EncodableValue(values));
        EXPECT_EQ(answer.kind, Answer::Kind::error);
        EXPECT_EQ(answer.code, "native_error");
        // The cast to int32 makes the code negative before it is widened: 0x8007000E becomes
        // -2147024882.
        EXPECT_EQ(answer.value, EncodableValue(std::int64_t{static_cast<std::int32_t>(c.code)}));
    }
    // The same engine and plugin still answer an ordinary call after both exceptions.
    EXPECT_EQ(call("processImage", EncodableValue(arguments())).kind, Answer::Kind::success);
}

TEST_F(PixmillWindowsPluginTest, AThreadThatCannotStartIsANativeError) {
    // SetUp has already started a plugin with real threads; it has to go before one with another
    // starter is built.
    stop();
    // This starter drops the function without running it and reports a failure, so the plugin has
    // to answer the call itself.
    start([](std::function<void()>) { return hr::outOfMemory; });
    const Answer answer = call("processImage", EncodableValue(arguments()));
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.code, "native_error");
    EXPECT_EQ(answer.value, EncodableValue(std::int64_t{static_cast<std::int32_t>(0x8007000E)}));
    std::lock_guard lock(mutex);
    // The work did not run in another place instead, such as on the calling thread.
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace pixmill
