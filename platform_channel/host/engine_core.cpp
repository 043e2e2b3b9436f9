/*
 * Routes messages from senders to channel handlers and carries the answers back, with handlers and
 * replies run as tasks on the platform thread. A sent message is copied and queued; its dispatch
 * files the reply under a new number, and the handler answers by passing that number back as a
 * handle. One mutex guards the handlers, the waiting replies and the registrars. Shutdown takes
 * these apart in a fixed order and answers what is still waiting.
 */
#include "platform_channel/host/engine_core.hpp"

#include <algorithm>

namespace platform_channel {

namespace {

// The handle is just the number in the shape of a pointer. It points to no object and must not be
// dereferenced; numberOf turns it back.
const QvMessageResponseHandle* handleFor(std::uint64_t number) {
    return reinterpret_cast<const QvMessageResponseHandle*>(static_cast<std::uintptr_t>(number));
}

std::uint64_t numberOf(const QvMessageResponseHandle* handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

EngineCore::EngineCore(PlatformEngine::ErrorReporter reportError)
    : _messenger(new QvMessenger()), _platformThread(std::move(reportError)) {
    _messenger->core = this;
}

EngineCore::~EngineCore() {
    shutdown();
}

// Asking again with the same name returns the same registrar. The list holds owning pointers, so
// addresses handed out earlier stay valid when it grows.
QvPluginRegistrarRef EngineCore::registrarForPlugin(std::string_view pluginName) {
    std::lock_guard lock(_mutex);
    for (const auto& registrar : _registrars) {
        if (registrar->pluginName == pluginName) {
            return registrar.get();
        }
    }
    auto registrar = std::make_unique<QvPluginRegistrar>();
    registrar->pluginName = std::string(pluginName);
    registrar->messenger = _messenger;
    _registrars.push_back(std::move(registrar));
    return _registrars.back().get();
}

void EngineCore::setDestructionHandler(QvPluginRegistrarRef registrar,
                                       QvRegistrarDestructionCallback callback) {
    std::lock_guard lock(_mutex);
    registrar->onDestroy = callback;
}

void EngineCore::setCallback(const std::string& channel, QvMessageCallback callback, void* userData) {
    std::lock_guard lock(_mutex);
    if (callback == nullptr) {
        _handlers.erase(channel);
    } else {
        _handlers[channel] = Handler{callback, userData};
    }
}

bool EngineCore::send(std::string channel, const std::uint8_t* message, std::size_t size, QvBinaryReply reply,
                      void* userData) {
    // The task runs later, when the caller's buffer may be gone, so it owns copies of the message
    // and the channel name.
    std::vector<std::uint8_t> copy(message, message + size);
    return _platformThread.post([this, channel = std::move(channel), copy = std::move(copy), reply,
                                 userData] { _dispatch(channel, copy, reply, userData); });
}

void EngineCore::_dispatch(const std::string& channel, const std::vector<std::uint8_t>& message,
                           QvBinaryReply reply, void* userData) {
    Handler handler;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(_mutex);
        const auto found = _handlers.find(channel);
        // The shutdown flag matters even though shutdown clears the handlers: one registered
        // afterwards is still not called.
        if (found != _handlers.end() && !_shutDown) {
            handler = found->second;
            number = _nextResponseNumber++;
            // An entry is made even when reply is null, so that sendResponse recognizes the
            // handler's answer as a valid one.
            _pending.emplace(number, PendingReply{reply, userData});
        }
    }
    if (handler.callback == nullptr) {
        if (reply != nullptr) {
            reply(nullptr, 0, userData);  // nothing listens on this channel
        }
        return;
    }
    // The name and data pointers refer to the queued task's copies, so the handler may use them
    // only during the call. The handle may be kept for a later answer.
    const QvPlatformMessage platformMessage{sizeof(QvPlatformMessage), channel.c_str(), message.data(),
                                            message.size(), handleFor(number)};
    // Called without the lock, since the handler may answer at once through sendResponse, which
    // takes the same mutex.
    handler.callback(_messenger, &platformMessage, handler.userData);
}

bool EngineCore::sendResponse(const QvMessageResponseHandle* handle, const std::uint8_t* data,
                              std::size_t size) {
    std::vector<std::uint8_t> copy;
    if (size > 0) {
        copy.assign(data,
                    data + size);  // before the message is taken, so that running out of memory loses nothing
    }
    const std::uint64_t number = numberOf(handle);
    PendingReply pending;
    {
        std::lock_guard lock(_mutex);
        const auto found = _pending.find(number);
        if (found == _pending.end()) {
            return false;  // answered already, or never issued
        }
        pending = found->second;
        // Finding and erasing under one lock makes each handle good for one answer: if two threads
        // answer together, the second finds nothing and gets false.
        _pending.erase(found);
    }
    if (pending.reply == nullptr) {
        return true;  // the sender did not ask for the answer
    }
    try {
        return _platformThread.post([pending, copy = std::move(copy)] {
            // An answer of zero bytes arrives as null and size 0, the same as when nothing listens
            // on the channel.
            pending.reply(copy.empty() ? nullptr : copy.data(), copy.size(), pending.userData);
        });
    } catch (...) {
        std::lock_guard lock(_mutex);
        _pending.emplace(number, pending);  // still waiting: answered at shutdown at the latest
        throw;
    }
}

void EngineCore::shutdown() {
    if (_platformThread.runsTasksOnCurrentThread()) {
        std::terminate();  // the platform thread cannot wait for its own end
    }
    {
        std::lock_guard lock(_mutex);
        // The destructor calls shutdown again after an explicit call. Returning here keeps the
        // messenger from being released twice.
        if (_shutDown) {
            return;
        }
    }
    // Registrars go first, newest first, so plugins let go of their channels while everything still runs.
    _platformThread.runAndWait([this] {
        // The pointers are copied out so that the lock isn't held while plugin callbacks run;
        // these may call setCallback, which needs it.
        std::vector<QvPluginRegistrar*> registrars;
        {
            std::lock_guard lock(_mutex);
            for (const auto& registrar : _registrars) {
                registrars.push_back(registrar.get());
            }
        }
        std::reverse(registrars.begin(), registrars.end());
        for (QvPluginRegistrar* registrar : registrars) {
            QvRegistrarDestructionCallback onDestroy = nullptr;
            {
                std::lock_guard lock(_mutex);
                // Taking the callback out of the registrar before calling it means it can't run a
                // second time.
                std::swap(onDestroy, registrar->onDestroy);
            }
            if (onDestroy != nullptr) {
                onDestroy(registrar);
            }
        }
        std::lock_guard lock(_mutex);
        _handlers.clear();
        _shutDown = true;
    });
    // From here on responses are dropped: a plugin checks availability under the lock.
    {
        // This is the messenger's own mutex, not the engine's. Clearing the pointer under it waits
        // for whoever holds the lock to finish with the engine.
        std::lock_guard lock(_messenger->mutex);
        _messenger->core = nullptr;
    }
    // Answers already on their way are delivered first (the queue is in order); every call still waiting
    // is then answered with no data, so that no caller waits forever.
    _platformThread.runAndWait([this] {
        std::unordered_map<std::uint64_t, PendingReply> pending;
        {
            std::lock_guard lock(_mutex);
            // The entries are moved out first, so the replies run without the lock. Their order is
            // unspecified, as the map is unordered.
            pending.swap(_pending);
        }
        for (const auto& [number, waiting] : pending) {
            if (waiting.reply != nullptr) {
                waiting.reply(nullptr, 0, waiting.userData);
            }
        }
    });
    // The thread ends before the messenger is released, because tasks on it pass the messenger to
    // handlers.
    _platformThread.stop();
    QvMessengerRelease(_messenger);
}

}  // namespace platform_channel
