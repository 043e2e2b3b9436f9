// The C interface of the host, over EngineCore. Every function that reaches the engine holds the
// messenger's lock while it does, so the engine cannot shut down under it. No exception leaves a C
// function: a failure (out of memory) is reported as false, or ignored where nothing can be reported.

#include "platform_channel/host/platform_host_c_api.h"

#include "platform_channel/host/engine_core.hpp"

QvMessengerRef QvPluginRegistrarGetMessenger(QvPluginRegistrarRef registrar) {
    return registrar->messenger;
}

void QvPluginRegistrarSetDestructionHandler(QvPluginRegistrarRef registrar,
                                            QvRegistrarDestructionCallback callback) {
    QvMessengerRef messenger = registrar->messenger;
    std::lock_guard lock(messenger->mutex);
    if (messenger->core != nullptr) {
        messenger->core->setDestructionHandler(registrar, callback);
    }
}

void QvMessengerSetCallback(QvMessengerRef messenger, const char* channel, QvMessageCallback callback,
                            void* user_data) {
    std::lock_guard lock(messenger->mutex);
    if (messenger->core != nullptr) {
        try {
            messenger->core->setCallback(channel, callback, user_data);
        } catch (...) {
        }
    }
}

bool QvMessengerSend(QvMessengerRef messenger, const char* channel, const uint8_t* message,
                     size_t message_size, QvBinaryReply reply, void* user_data) {
    std::lock_guard lock(messenger->mutex);
    if (messenger->core == nullptr) {
        return false;
    }
    try {
        return messenger->core->send(channel, message, message_size, reply, user_data);
    } catch (...) {
        return false;
    }
}

bool QvMessengerSendResponse(QvMessengerRef messenger, const QvMessageResponseHandle* handle,
                             const uint8_t* data, size_t data_size) {
    std::lock_guard lock(messenger->mutex);
    if (messenger->core == nullptr) {
        return false;
    }
    try {
        return messenger->core->sendResponse(handle, data, data_size);
    } catch (...) {
        return false;
    }
}

QvMessengerRef QvMessengerAddRef(QvMessengerRef messenger) {
    messenger->references.fetch_add(1, std::memory_order_relaxed);
    return messenger;
}

void QvMessengerRelease(QvMessengerRef messenger) {
    if (messenger->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete messenger;
    }
}

bool QvMessengerIsAvailable(QvMessengerRef messenger) {
    std::lock_guard lock(messenger->mutex);
    return messenger->core != nullptr;
}

QvMessengerRef QvMessengerLock(QvMessengerRef messenger) {
    messenger->mutex.lock();
    return messenger;
}

void QvMessengerUnlock(QvMessengerRef messenger) {
    messenger->mutex.unlock();
}
