/*
 * Wraps each task in a queued call on the application object, and tests a QPointer to the context
 * just before running it.
 */
#include "src/core/presentation/gui_executor.hpp"

#include <QCoreApplication>
#include <QPointer>

namespace quorvel {

Executor guiExecutor(QObject* context) {
    return [guard = QPointer<QObject>(context)](std::function<void()> task) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, task = std::move(task)] {
                // A null context counts as gone, so its tasks never run.
                if (guard) {
                    task();
                }
            },
            Qt::QueuedConnection);
    };
}

}  // namespace quorvel
