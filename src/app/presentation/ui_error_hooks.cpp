/*
 * Routes the UI toolkit's messages and an engine's QML warnings into the log as exceptions, while
 * still passing them on to the console output. Qt calls one process-wide handler, so the target
 * log and the replaced handler live in file-level variables that installing and uninstalling set
 * and clear. QML warnings take a separate path, a signal connection holding its own log reference,
 * and both paths meet in logUiError.
 */
#include "src/app/presentation/ui_error_hooks.hpp"

#include <QQmlError>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace quorvel {
namespace {

// A message of the UI toolkit, carried as the error of its log entry.
class UiToolkitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::atomic<ILogRepository*> hookLog{nullptr};
QtMessageHandler previousHandler = nullptr;
thread_local bool insideHook = false;

void logUiError(ILogRepository& log, const QString& message, const std::string& stackTrace) {
    log.logException(uiToolkitErrorMessage, std::make_exception_ptr(UiToolkitError(message.toStdString())),
                     stackTrace);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    ILogRepository* log = hookLog.load();
    // The flag is per thread, so a message from another thread is still logged while this one is
    // busy.
    if (log != nullptr && !insideHook && type != QtDebugMsg && type != QtInfoMsg) {
        insideHook = true;  // a message raised while logging one is not logged again
        std::string location;
        if (context.file != nullptr) {
            location = std::string(context.file) + ":" + std::to_string(context.line);
            if (context.function != nullptr) {
                location += " (" + std::string(context.function) + ")";
            }
        }
        try {
            logUiError(*log, message, location);
            if (type == QtFatalMsg) {
                // Qt ends the process once the handler returns from a fatal message, so the entry
                // must be written out now.
                log->flush();
            }
        } catch (...) {
        }
        insideHook = false;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void installUiToolkitErrorHook(ILogRepository& log) {
    hookLog = &log;
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // On a second install Qt returns this same handler; storing it would make messageHandler call
    // itself without end.
    if (previous != messageHandler) {
        previousHandler = previous;
    }
}

void uninstallUiToolkitErrorHook() {
    hookLog = nullptr;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

void logQmlWarnings(QQmlEngine& engine, ILogRepository& log) {
    // Left on, the engine would also print through Qt's message handler, and an installed hook
    // would log each warning twice.
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [&log](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings) {
            const QString text = warning.toString();
            std::fprintf(stderr, "%s\n", qPrintable(text));
            logUiError(log, warning.description(),
                       warning.url().toString().toStdString() + ":" + std::to_string(warning.line()));
        }
    });
}

}  // namespace quorvel
