#pragma once

#include <QObject>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The logs card: opens the log folder or the latest log file with the desktop's applications. Each opening
// runs on a thread of its own (the viewer is waited for) and can be asked again at any time.
class LogsToolsCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT

  public:
    using ServicesModel::ServicesModel;

    // A failure goes to the unhandled-error handler (logged); the user is not told.
    Q_INVOKABLE void openLogsFolder();
    // A failure shows its text ("Exception: " and the message) on the error colour.
    Q_INVOKABLE void openLatestLogFile();

  protected:
    void _start() override {}
};

}  // namespace quorvel
