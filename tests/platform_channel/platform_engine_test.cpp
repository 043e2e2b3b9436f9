/*
 * Drives method calls through a real engine, from an application-side channel to a plugin-side
 * handler and back. A call is encoded and carried to the platform thread, where the handler gets
 * it with a result object; the answer travels back to an AnswerCollector, on whose futures the
 * test thread waits. The plugin's channel is touched only inside runOnPlatformThread, which also
 * serves as a barrier after which queued deliveries are done. Some tests go below the channels to
 * the raw messenger, and others shut the engine down with calls still open, to check that a caller
 * is answered exactly once in the end.
 */
#include "platform_channel/host/platform_engine.hpp"

#include <atomic>
#include <latch>

#include <gtest/gtest.h>

#include "platform_channel/client/plugin_registrar_manager.hpp"
#include "tests/platform_channel/channel_fixture.hpp"

namespace platform_channel {
namespace {

using test::Answer;
using test::AnswerCollector;

// Messages find their handler by this name, so the application's channel and the plugin's must use
// the same one.
constexpr const char* channelName = "test/channel";

// An engine, the application's messenger and channel over it, and a plugin-side channel on a registrar.
class PlatformEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine = std::make_unique<PlatformEngine>();
        // The order matters: the messenger needs the engine, and the channel holds only a plain
        // pointer to the messenger, which therefore has to outlive it.
        appMessenger = std::make_unique<BinaryMessengerImpl>(engine->messenger());
        appChannel = std::make_unique<MethodChannel>(appMessenger.get(), channelName,
                                                     &StandardMethodCodec::instance());
        answers = std::make_unique<AnswerCollector>(*engine);
        registrar = engine->registrarForPlugin("TestPlugin");
        // The plugin's channel is made on the thread on which its handler will later be called.
        engine->runOnPlatformThread([this] {
            pluginChannel = std::make_unique<MethodChannel>(
                PluginRegistrarManager::instance().getRegistrar(registrar)->messenger(), channelName,
                &StandardMethodCodec::instance());
        });
    }

    void TearDown() override { shutDown(); }

    // Takes things down in the reverse order of use, the plugin's channel first and on the
    // platform thread while that thread still exists. Tests may call this themselves: the check on
    // engine makes the second call from TearDown do nothing. The collector is left standing so
    // that answers can be read after the shutdown.
    void shutDown() {
        if (engine) {
            engine->runOnPlatformThread([this] { pluginChannel.reset(); });
            appChannel.reset();
            appMessenger.reset();
            engine.reset();
        }
    }

    void setHandler(MethodChannel::MethodCallHandler handler) {
        // The handler is captured by reference and moved from, which relies on runOnPlatformThread
        // returning only after the work has run.
        engine->runOnPlatformThread([&] { pluginChannel->setMethodCallHandler(std::move(handler)); });
    }

    // The index picks the slot of the collector in which the answer lands. Using an index again
    // replaces its promise but goes on with its count, so each awaited call takes an index of its
    // own.
    void call(std::size_t index, const std::string& method, EncodableValue arguments = {}) {
        appChannel->invokeMethod(method, std::move(arguments), answers->resultFor(index));
    }

    std::unique_ptr<PlatformEngine> engine;
    std::unique_ptr<BinaryMessengerImpl> appMessenger;
    std::unique_ptr<MethodChannel> appChannel;
    std::unique_ptr<AnswerCollector> answers;
    QvPluginRegistrarRef registrar{nullptr};
    std::unique_ptr<MethodChannel> pluginChannel;
};

TEST_F(PlatformEngineTest, CallsReachTheHandlerOnThePlatformThreadAndAnswersComeBackThere) {
    // Written on the platform thread and read on the test thread, hence atomic.
    std::atomic<bool> handledOnPlatformThread{false};
    setHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        handledOnPlatformThread = engine->runsOnPlatformThread();
        result->success(EncodableValue(call.methodName() + ":" + std::get<std::string>(call.arguments())));
    });
    call(0, "echo", "hello");
    const Answer answer = answers->await(0);
    EXPECT_TRUE(handledOnPlatformThread);
    EXPECT_EQ(answer.kind, Answer::Kind::success);
    EXPECT_EQ(answer.value, EncodableValue("echo:hello"));
    EXPECT_TRUE(answer.onPlatformThread);
}

TEST_F(PlatformEngineTest, AChannelWithoutHandlerAnswersNotImplemented) {
    // Three ways lead to the same answer: no handler was ever set, a handler declines by itself,
    // and a handler was taken away again with nullptr. The caller cannot tell them apart.
    call(0, "anything");
    EXPECT_EQ(answers->await(0).kind, Answer::Kind::notImplemented);

    setHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->notImplemented(); });
    call(1, "anything");
    EXPECT_EQ(answers->await(1).kind, Answer::Kind::notImplemented);

    setHandler(nullptr);
    call(2, "anything");
    EXPECT_EQ(answers->await(2).kind, Answer::Kind::notImplemented);
}

TEST_F(PlatformEngineTest, ErrorsCarryCodeMessageAndDetails) {
    setHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // The collector keeps the details of an error in Answer::value, the field that holds the
        // result of a success.
        result->error("native_error", "Echec du traitement", EncodableValue(std::int64_t{-2147024894}));
    });
    call(0, "m");
    const Answer answer = answers->await(0);
    EXPECT_EQ(answer.kind, Answer::Kind::error);
    EXPECT_EQ(answer.code, "native_error");
    EXPECT_EQ(answer.message, "Echec du traitement");
    EXPECT_EQ(answer.value, EncodableValue(std::int64_t{-2147024894}));
}

TEST_F(PlatformEngineTest, ManyCallsFromManyThreadsAreEachAnsweredOnceFromWorkerThreads) {
    // Every call is answered from a thread of its own, in whatever order the threads finish.
    setHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        // The call is only lent to the handler for the time it runs, so the thread takes a copy,
        // while the result is moved in and belongs to the thread. Being detached, the thread must
        // hold nothing that refers to the test.
        std::thread([call = MethodCall(call.methodName(), call.arguments()), result = std::move(result)] {
            result->success(call.arguments());
            result->success(EncodableValue("second answer"));  // refused
        }).detach();
    });
    constexpr int senders = 4;
    constexpr int callsPerSender = 50;
    // All 200 slots are made up front, so the vectors do not grow while the senders run. The
    // results made here are dropped unused, and each real call puts a new promise in its slot.
    for (int c = 0; c < senders * callsPerSender; ++c) {
        (void)answers->resultFor(static_cast<std::size_t>(c));  // make room before the threads start
    }
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s) {
        threads.emplace_back([this, s] {
            for (int i = 0; i < callsPerSender; ++i) {
                // Gives every call a number of its own: sender 2 at i = 7 uses 2 * 50 + 7 = 107.
                // As the number is also the argument, an answer delivered to the wrong call would
                // show.
                const int index = s * callsPerSender + i;
                call(static_cast<std::size_t>(index), "work", EncodableValue(index));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int index = 0; index < senders * callsPerSender; ++index) {
        const Answer answer = answers->await(static_cast<std::size_t>(index));
        EXPECT_EQ(answer.value, EncodableValue(index));
    }
    // Let the platform thread deliver anything still queued, then count.
    engine->runOnPlatformThread([] {});
    for (int index = 0; index < senders * callsPerSender; ++index) {
        // The collector counts an answer before it discards a repeated one, so a second answer
        // that got through would show as 2.
        EXPECT_EQ(answers->answerCount(static_cast<std::size_t>(index)), 1) << index;
    }
}

TEST_F(PlatformEngineTest, TheHostRefusesASecondResponseToTheSameMessage) {
    // Below the channel classes: the raw reply path of the C interface.
    std::promise<bool> secondResponse;
    engine->runOnPlatformThread([&] {
        // The C interface takes a plain function pointer, so the lambda cannot capture; the
        // promise reaches it through the user data pointer instead.
        QvMessengerSetCallback(
            QvPluginRegistrarGetMessenger(registrar), "raw",
            [](QvMessengerRef messenger, const QvPlatformMessage* message, void* userData) {
                const std::uint8_t data[] = {1, 2, 3};
                QvMessengerSendResponse(messenger, message->response_handle, data, sizeof data);
                // The handle is used up by the first response. The return value of the second
                // attempt is handed to the test thread, which expects false.
                static_cast<std::promise<bool>*>(userData)->set_value(
                    QvMessengerSendResponse(messenger, message->response_handle, data, sizeof data));
            },
            &secondResponse);
    });
    std::promise<std::vector<std::uint8_t>> reply;
    std::atomic<int> replies{0};
    appMessenger->send("raw", nullptr, 0, [&](const std::uint8_t* data, std::size_t size) {
        // Only the first reply may set the promise, because a second set_value would throw.
        // Further replies are still counted and show in the check below.
        if (++replies == 1) {
            reply.set_value(std::vector<std::uint8_t>(data, data + size));
        }
    });
    EXPECT_FALSE(secondResponse.get_future().get());
    EXPECT_EQ(reply.get_future().get(), (std::vector<std::uint8_t>{1, 2, 3}));
    engine->runOnPlatformThread([] {});
    EXPECT_EQ(replies, 1);
    // The callback points to a local promise, so it is removed before the test ends and that
    // promise goes away.
    engine->runOnPlatformThread(
        [&] { QvMessengerSetCallback(QvPluginRegistrarGetMessenger(registrar), "raw", nullptr, nullptr); });
}

TEST_F(PlatformEngineTest, AReplyAfterShutdownIsDroppedAndTheWaitingCallIsStillAnswered) {
    // The handler passes its result out instead of answering, which keeps the call open across the
    // shutdown.
    std::promise<std::unique_ptr<MethodResult>> held;
    setHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult> result) { held.set_value(std::move(result)); });
    call(0, "slow");
    std::unique_ptr<MethodResult> result = held.get_future().get();
    // The test takes a reference of its own, so that the messenger can still be asked after the
    // engine is gone; the release at the end balances it.
    QvMessengerRef messenger = QvMessengerAddRef(engine->messenger());

    shutDown();

    // The caller was not left waiting: the engine answered as nothing else could.
    EXPECT_EQ(answers->await(0).kind, Answer::Kind::notImplemented);
    EXPECT_FALSE(QvMessengerIsAvailable(messenger));
    // The late answer goes through the thread-safe path and is dropped without error.
    std::thread([&] { EXPECT_TRUE(result->success(EncodableValue("late"))); }).join();
    EXPECT_EQ(answers->answerCount(0), 1);
    QvMessengerRelease(messenger);
}

TEST_F(PlatformEngineTest, SendingAfterShutdownAnswersAtOnce) {
    QvMessengerRef messenger = QvMessengerAddRef(engine->messenger());
    shutDown();
    BinaryMessengerImpl late(messenger);
    // A plain bool is enough because the reply has to come before send returns. It is the empty
    // reply, null with size 0, so a caller never waits on a dead engine.
    bool answered = false;
    late.send(channelName, nullptr, 0,
              [&](const std::uint8_t* data, std::size_t size) { answered = data == nullptr && size == 0; });
    EXPECT_TRUE(answered);
    QvMessengerRelease(messenger);
}

TEST_F(PlatformEngineTest, MalformedCallsAndDroppedResultsAreStillAnswered) {
    // The result parameter has no name and is destroyed when the handler returns or throws. Either
    // way it goes unanswered, and the caller must get the error no_answer in place of silence.
    setHandler([](const MethodCall& call, std::unique_ptr<MethodResult>) {
        if (call.methodName() == "drop") {
            return;  // the result goes without an answer
        }
        throw std::runtime_error("handler failure");
    });
    std::promise<std::vector<std::uint8_t>> raw;
    const std::uint8_t notACall[] = {3, 0, 0, 0, 0};
    // The bytes are sent through the messenger because a MethodChannel would encode a proper call.
    // The reply is still an envelope that the codec can read, holding an error.
    appMessenger->send(channelName, notACall, sizeof notACall,
                       [&](const std::uint8_t* data, std::size_t size) {
                           raw.set_value(std::vector<std::uint8_t>(data, data + size));
                       });
    const auto envelope = raw.get_future().get();
    const MethodResponse response = StandardMethodCodec::instance().decodeEnvelope(envelope);
    ASSERT_TRUE(std::holds_alternative<MethodError>(response));
    EXPECT_EQ(std::get<MethodError>(response).code, "malformed_call");

    call(0, "drop");
    EXPECT_EQ(answers->await(0).code, "no_answer");
    call(1, "throw");
    EXPECT_EQ(answers->await(1).code, "no_answer");
}

// A plugin that tells when it goes.
class WatchedPlugin final : public Plugin {
  public:
    explicit WatchedPlugin(std::atomic<bool>& destroyed) : _destroyed(destroyed) {}
    ~WatchedPlugin() override { _destroyed = true; }

  private:
    // Refers to a flag owned by the test, which has to outlive the plugin.
    std::atomic<bool>& _destroyed;
};

TEST_F(PlatformEngineTest, ShutdownDestroysTheRegistrarsPluginsOnThePlatformThread) {
    std::atomic<bool> destroyed{false};
    engine->runOnPlatformThread([&] {
        PluginRegistrarManager::instance().getRegistrar(registrar)->addPlugin(
            std::make_unique<WatchedPlugin>(destroyed));
    });
    // Asking again by the same name gives back the registrar made in SetUp, so the plugin added
    // above stays attached to it.
    EXPECT_EQ(engine->registrarForPlugin("TestPlugin"), registrar);  // one registrar per plugin
    EXPECT_FALSE(destroyed);
    // Shut down here and not left to TearDown, since the flag is a local and must still exist when
    // the plugin's destructor sets it.
    shutDown();
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace platform_channel
