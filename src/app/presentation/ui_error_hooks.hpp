#pragma once

#include <QQmlEngine>

#include "src/core/log/ilog_repository.hpp"

namespace quorvel {

// What the log says for an error of the UI toolkit: a Qt warning, critical or fatal message, or a QML
// warning (a failed binding, a script error).
inline constexpr const char* uiToolkitErrorMessage = "Unhandled error in the UI toolkit";

// Sends Qt's warnings, criticals and fatal messages to the log (the message as the error, the source
// location, when Qt gives one, as the stack trace), and still to the previous handler (standard error).
// Debug and info messages go to the previous handler only. One log at a time; uninstall before the log goes.
void installUiToolkitErrorHook(ILogRepository& log);
void uninstallUiToolkitErrorHook();

// Sends the engine's warnings to the log the same way (and to standard error), instead of Qt's messages.
void logQmlWarnings(QQmlEngine& engine, ILogRepository& log);

}  // namespace quorvel
