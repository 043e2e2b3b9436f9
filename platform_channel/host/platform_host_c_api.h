/*
 * The host's plain C interface for plugins. A plugin is a shared library that the host loads and hands a
 * registrar handle; through it the plugin reaches the host's messenger and serves its channels.
 *
 * Threads: message callbacks run on the host's platform thread. A response may be sent from any thread
 * through the thread-safe path: QvMessengerLock, then QvMessengerIsAvailable, then
 * QvMessengerSendResponse, then QvMessengerUnlock. Once the engine has shut down the messenger is no
 * longer available and responses are dropped; the messenger object itself stays valid for as long as
 * the plugin holds a reference (QvMessengerAddRef / QvMessengerRelease).
 */
#ifndef PLATFORM_CHANNEL_HOST_PLATFORM_HOST_C_API_H_
#define PLATFORM_CHANNEL_HOST_PLATFORM_HOST_C_API_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* Exported by the host: from its shared library on Linux, from the host program itself on Windows
 * (where plugins look the functions up in the program when they register). */
#if defined(_WIN32)
#if defined(QV_HOST_IMPLEMENTATION)
#define QV_HOST_EXPORT __declspec(dllexport)
#else
#define QV_HOST_EXPORT
#endif
#elif defined(__GNUC__)
#define QV_HOST_EXPORT __attribute__((visibility("default")))
#else
#define QV_HOST_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvPluginRegistrar* QvPluginRegistrarRef;
typedef struct QvMessenger* QvMessengerRef;

/* Identifies one incoming message until it has been answered. Never dereferenced by plugins. */
typedef struct QvMessageResponseHandle QvMessageResponseHandle;

typedef struct {
    size_t struct_size; /* sizeof(QvPlatformMessage) */
    const char* channel;
    const uint8_t* message;
    size_t message_size;
    const QvMessageResponseHandle* response_handle;
} QvPlatformMessage;

/* A message for a channel, on the platform thread. The message is valid during the call only. */
typedef void (*QvMessageCallback)(QvMessengerRef messenger, const QvPlatformMessage* message,
                                  void* user_data);

/* The answer to a message sent with QvMessengerSend: data is NULL (size 0) when nothing answered. Called
 * exactly once per accepted send, on the platform thread. */
typedef void (*QvBinaryReply)(const uint8_t* data, size_t data_size, void* user_data);

/* Called on the platform thread when the registrar goes away (engine shutdown). */
typedef void (*QvRegistrarDestructionCallback)(QvPluginRegistrarRef registrar);

/* The messenger of a registrar; owned by the host (add a reference to keep it beyond the registrar). */
QV_HOST_EXPORT QvMessengerRef QvPluginRegistrarGetMessenger(QvPluginRegistrarRef registrar);

/* Sets the one callback told of the registrar's destruction (NULL clears it). */
QV_HOST_EXPORT void QvPluginRegistrarSetDestructionHandler(QvPluginRegistrarRef registrar,
                                                           QvRegistrarDestructionCallback callback);

/* Sets the callback of a channel, replacing any earlier one; a NULL callback clears it. Without a
 * callback, messages on the channel are answered with no data. */
QV_HOST_EXPORT void QvMessengerSetCallback(QvMessengerRef messenger, const char* channel,
                                           QvMessageCallback callback, void* user_data);

/* Sends a message on a channel. False when the engine is gone (reply is then never called). */
QV_HOST_EXPORT bool QvMessengerSend(QvMessengerRef messenger, const char* channel, const uint8_t* message,
                                    size_t message_size, QvBinaryReply reply, void* user_data);

/* Answers a message. False when the message was already answered, or the engine is gone. */
QV_HOST_EXPORT bool QvMessengerSendResponse(QvMessengerRef messenger, const QvMessageResponseHandle* handle,
                                            const uint8_t* data, size_t data_size);

QV_HOST_EXPORT QvMessengerRef QvMessengerAddRef(QvMessengerRef messenger);
QV_HOST_EXPORT void QvMessengerRelease(QvMessengerRef messenger);

/* Whether the engine behind the messenger still runs. Ask while holding the lock. */
QV_HOST_EXPORT bool QvMessengerIsAvailable(QvMessengerRef messenger);

/* The messenger's lock; the engine cannot shut down while it is held. Returns the messenger. */
QV_HOST_EXPORT QvMessengerRef QvMessengerLock(QvMessengerRef messenger);
QV_HOST_EXPORT void QvMessengerUnlock(QvMessengerRef messenger);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_CHANNEL_HOST_PLATFORM_HOST_C_API_H_ */
