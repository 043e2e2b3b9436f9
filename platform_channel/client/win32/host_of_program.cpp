// The host's C interface for a plugin library on Windows: the host program exports it, and the plugin
// finds it there (in the process's main program) the first time it calls it, when it registers. So the
// plugin imports nothing but system libraries and loads into any program that hosts plugins. A program
// that lacks a function fails that first call with an exception, which the registration export catches.

#include <stdexcept>
#include <string>

#include <windows.h>

#include "platform_channel/host/platform_host_c_api.h"

namespace {

struct HostFunctions {
    decltype(&QvPluginRegistrarGetMessenger) registrarGetMessenger;
    decltype(&QvPluginRegistrarSetDestructionHandler) registrarSetDestructionHandler;
    decltype(&QvMessengerSetCallback) messengerSetCallback;
    decltype(&QvMessengerSend) messengerSend;
    decltype(&QvMessengerSendResponse) messengerSendResponse;
    decltype(&QvMessengerAddRef) messengerAddRef;
    decltype(&QvMessengerRelease) messengerRelease;
    decltype(&QvMessengerIsAvailable) messengerIsAvailable;
    decltype(&QvMessengerLock) messengerLock;
    decltype(&QvMessengerUnlock) messengerUnlock;
};

template <class Function>
void find(HMODULE program, const char* name, Function& function) {
    const FARPROC address = ::GetProcAddress(program, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("the host program does not export ") + name);
    }
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

HostFunctions findAll() {
    const HMODULE program = ::GetModuleHandleW(nullptr);
    HostFunctions host{};
    find(program, "QvPluginRegistrarGetMessenger", host.registrarGetMessenger);
    find(program, "QvPluginRegistrarSetDestructionHandler", host.registrarSetDestructionHandler);
    find(program, "QvMessengerSetCallback", host.messengerSetCallback);
    find(program, "QvMessengerSend", host.messengerSend);
    find(program, "QvMessengerSendResponse", host.messengerSendResponse);
    find(program, "QvMessengerAddRef", host.messengerAddRef);
    find(program, "QvMessengerRelease", host.messengerRelease);
    find(program, "QvMessengerIsAvailable", host.messengerIsAvailable);
    find(program, "QvMessengerLock", host.messengerLock);
    find(program, "QvMessengerUnlock", host.messengerUnlock);
    return host;
}

// All of them or none: found once, on the first call (a failed search is tried again on the next).
const HostFunctions& host() {
    static const HostFunctions functions = findAll();
    return functions;
}

}  // namespace

QvMessengerRef QvPluginRegistrarGetMessenger(QvPluginRegistrarRef registrar) {
    return host().registrarGetMessenger(registrar);
}

void QvPluginRegistrarSetDestructionHandler(QvPluginRegistrarRef registrar,
                                            QvRegistrarDestructionCallback callback) {
    host().registrarSetDestructionHandler(registrar, callback);
}

void QvMessengerSetCallback(QvMessengerRef messenger, const char* channel, QvMessageCallback callback,
                            void* user_data) {
    host().messengerSetCallback(messenger, channel, callback, user_data);
}

bool QvMessengerSend(QvMessengerRef messenger, const char* channel, const uint8_t* message,
                     size_t message_size, QvBinaryReply reply, void* user_data) {
    return host().messengerSend(messenger, channel, message, message_size, reply, user_data);
}

bool QvMessengerSendResponse(QvMessengerRef messenger, const QvMessageResponseHandle* handle,
                             const uint8_t* data, size_t data_size) {
    return host().messengerSendResponse(messenger, handle, data, data_size);
}

QvMessengerRef QvMessengerAddRef(QvMessengerRef messenger) {
    return host().messengerAddRef(messenger);
}

void QvMessengerRelease(QvMessengerRef messenger) {
    host().messengerRelease(messenger);
}

bool QvMessengerIsAvailable(QvMessengerRef messenger) {
    return host().messengerIsAvailable(messenger);
}

QvMessengerRef QvMessengerLock(QvMessengerRef messenger) {
    return host().messengerLock(messenger);
}

void QvMessengerUnlock(QvMessengerRef messenger) {
    host().messengerUnlock(messenger);
}
