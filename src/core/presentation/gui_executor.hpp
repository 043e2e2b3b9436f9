#pragma once

#include <QObject>

#include "src/core/async/executor.hpp"

namespace quorvel {

// An executor that runs each task on the GUI thread (queued, in the order given), and only while the
// context object exists: a task whose context has gone by the time it would run is dropped. Callable from
// any thread while the application object exists.
//
// The task is posted to the application object, not to the context, and the context is checked on the GUI
// thread where it is destroyed, so a context that goes away while a worker posts is never touched.
[[nodiscard]] Executor guiExecutor(QObject* context);

}  // namespace quorvel
