#pragma once

#include <QObject>
#include <QString>
#include <exception>

#include "src/core/async/subscription.hpp"
#include "src/core/presentation/common_dialog_controller.hpp"
#include "src/core/services/auto_updater_service.hpp"

namespace quorvel {

// The update framework's part of the window: tells the user, in the shared dialogs, what a check they
// asked for found: a newer version (with a button that opens its download page in the browser), none, or
// why the check could not be made. Background checks are only logged. GUI thread.
class UpdateCheckDialogs : public QObject {
  public:
    UpdateCheckDialogs(AutoUpdaterService& autoUpdater, CommonDialogController& dialogs,
                       QObject* parent = nullptr);

    // Why a check failed, in the user's words.
    [[nodiscard]] static QString failureMessage(const std::exception_ptr& error);

  private:
    void _show(const UpdateCheckOutcome& outcome);

    AutoUpdaterService& _autoUpdater;
    CommonDialogController& _dialogs;
    Subscription _outcomes;
};

}  // namespace quorvel
