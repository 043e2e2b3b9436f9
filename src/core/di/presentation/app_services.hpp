#pragma once

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include "src/core/async/executor.hpp"
#include "src/core/platform/inetwork_interfaces.hpp"
#include "src/core/presentation/common_dialog_controller.hpp"
#include "src/core/presentation/folder_picker_controller.hpp"
#include "src/core/presentation/iclipboard.hpp"
#include "src/core/presentation/snack_bar_controller.hpp"
#include "src/core/presentation/update_check_dialogs.hpp"
#include "src/core/services/auto_start_web_service_state_service.hpp"
#include "src/core/services/auto_updater_service.hpp"
#include "src/core/services/launch_at_startup_service.hpp"
#include "src/core/services/version_service.hpp"
#include "src/features/api_server/application/services/api_server_control.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"
#include "src/features/log/domain/usecases/open_latest_log_file_usecase.hpp"
#include "src/features/log/domain/usecases/open_logs_folder_usecase.hpp"
#include "src/features/settings/domain/repositories/isource_folder_repository.hpp"
#include "src/features/settings/domain/usecases/migrate_patient_folders_usecase.hpp"

namespace quorvel {

// What the window's models stand on: the services of the composition (owned there, outliving the window),
// the platform facilities of the window, and the window's shared dialogs, snack bars and folder picker
// (owned here), with the dialogs of the update checks. The window hands it down from the root to every page
// and card, which pass it to their model (`services: ...`); tests build it over fakes.
class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application")
    Q_PROPERTY(quorvel::CommonDialogController* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(quorvel::SnackBarController* snackBars READ snackBars CONSTANT)
    Q_PROPERTY(quorvel::FolderPickerController* folderPicker READ folderPicker CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

  public:
    struct Dependencies {
        ISourceFolderRepository& sourceFolderRepository;
        // The server (its state, its port), started and stopped under the source folder's lock.
        ApiServerControl& apiServerControl;
        AutoStartWebServiceStateService& autoStartState;
        const VersionService& versionService;
        OpenLogsFolderUseCase& openLogsFolderUseCase;
        OpenLatestLogFileUseCase& openLatestLogFileUseCase;
        const INetworkInterfaces& networkInterfaces;
        IClipboard& clipboard;
        // Where blocking work (disk, network listing, starting the server) runs: the work pool, never the
        // GUI thread.
        Executor background;
        // Where the long work of the maintenance tools runs (the count before a regeneration, the renaming
        // of patient folders): the work pool's background lane, which always leaves a thread to the
        // devices' requests.
        Executor maintenance;
        // Where waiting for something that may take long runs: a thread of its own per call, so that the
        // wait holds neither the work pool nor the next one: an open desktop application (the log viewer),
        // the end of a cancelled regeneration's photos in flight.
        Executor ownThread;
        // The maintenance tools of the settings page.
        IRegenerationService& regenerationService;
        MigratePatientFoldersUseCase& migratePatientFoldersUseCase;
        // Updates and launch at login.
        AutoUpdaterService& autoUpdaterService;
        LaunchAtStartupService& launchAtStartupService;
    };

    explicit AppServices(Dependencies dependencies, QObject* parent = nullptr)
        : QObject(parent)
        , _dependencies(std::move(dependencies))
        , _updateCheckDialogs(_dependencies.autoUpdaterService, _dialogs) {}

    [[nodiscard]] const Dependencies& dependencies() const { return _dependencies; }

    [[nodiscard]] CommonDialogController* dialogs() { return &_dialogs; }
    [[nodiscard]] SnackBarController* snackBars() { return &_snackBars; }
    [[nodiscard]] FolderPickerController* folderPicker() { return &_folderPicker; }
    [[nodiscard]] QString versionText() const {
        return QString::fromStdString(_dependencies.versionService.version);
    }

  private:
    Dependencies _dependencies;
    CommonDialogController _dialogs;
    SnackBarController _snackBars;
    FolderPickerController _folderPicker;
    // What the update checks that the user asks for find.
    UpdateCheckDialogs _updateCheckDialogs;
};

}  // namespace quorvel
