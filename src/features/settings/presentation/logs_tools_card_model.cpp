/*
 * Starts the two log-opening use cases, each on its own thread so that waiting for the desktop
 * program does not hold up the interface. They differ in their completion step: the folder's
 * failure is thrown on, while the file's is shown in a snack bar.
 */
#include "src/features/settings/presentation/logs_tools_card_model.hpp"

#include "src/core/errors/error_text.hpp"
#include "src/core/presentation/background_task.hpp"

namespace quorvel {

void LogsToolsCardModel::openLogsFolder() {
    if (services() == nullptr) {
        return;
    }
    runInBackground(
        _dependencies().ownThread, this,
        [&useCase = _dependencies().openLogsFolderUseCase] { useCase.execute(); },
        [](const std::exception_ptr& failure) {
            // A null pointer means success, and std::rethrow_exception must not be given one.
            if (failure) {
                std::rethrow_exception(failure);
            }
        });
}

void LogsToolsCardModel::openLatestLogFile() {
    if (services() == nullptr) {
        return;
    }
    runInBackground(
        _dependencies().ownThread, this,
        [&useCase = _dependencies().openLatestLogFileUseCase] { useCase.execute(); },
        [this](const std::exception_ptr& failure) {
            if (failure) {
                services()->snackBars()->show(QString::fromStdString(errorText(failure)),
                                              SnackBarController::Style::Error);
            }
        });
}

}  // namespace quorvel
