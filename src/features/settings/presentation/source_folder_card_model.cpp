/*
 * Keeps the card's copy of the source folder setting in step with the repository. Each read or
 * write runs in the background, and its callback updates the copy through _setSourceFolderPath,
 * which emits the change signal. A choice or a clearing touches the copy only after the repository
 * has accepted it, so a failure leaves the card as it was. _revision orders the initial load
 * against the user's own changes.
 */
#include "src/features/settings/presentation/source_folder_card_model.hpp"

#include "src/core/presentation/background_task.hpp"
#include "src/core/services/source_folder_lock_errors.hpp"

namespace quorvel {
namespace {

constexpr std::chrono::milliseconds refusalDuration{5000};

// The text of a folder refused because another process serves or maintains it (or it cannot be locked),
// which the user is shown; none for any other failure.
std::optional<QString> refusalText(const std::exception_ptr& failure) {
    // Rethrowing is how the type of a stored exception is found out. The pointer must not be null,
    // so the caller tests it first.
    try {
        std::rethrow_exception(failure);
    } catch (const SourceFolderLockError& refusal) {
        return QString::fromStdString(refusal.what());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

QString SourceFolderCardModel::selectButtonText() const {
    return hasSourceFolder() ? QStringLiteral("Changer de dossier")
                             : QStringLiteral("Sélectionner un dossier");
}

QString SourceFolderCardModel::folderName(const QString& path) {
    // end moves back over trailing separators, then start moves back to the separator before the
    // name: "/data/photos/" has 13 characters, end stops at 12, start at 6, and the result is
    // "photos".
    qsizetype end = path.size();
    while (end > 0 && (path[end - 1] == u'/' || path[end - 1] == u'\\')) {
        --end;
    }
    if (end == 0) {
        // Also reached for an empty path, which comes back empty.
        return path;  // the root folder has no name of its own
    }
    qsizetype start = end;
    while (start > 0 && path[start - 1] != u'/' && path[start - 1] != u'\\') {
        --start;
    }
    return path.mid(start, end - start);
}

void SourceFolderCardModel::_loadSourceFolder() {
    // The number is noted before the read starts; a choice or clearing completed meanwhile raises
    // it, and the callback then drops the stale path.
    const std::uint64_t revision = _revision;
    runInBackground(
        _dependencies().background, this,
        [&repository = _dependencies().sourceFolderRepository] { return repository.getSourceFolderPath(); },
        [this, revision](const std::exception_ptr& failure, const ISourceFolderRepository::Path& path) {
            // Must come before path is used, which means something only when the read succeeded.
            rethrowFailure(failure);
            if (revision == _revision) {  // else the user has already chosen or cleared a folder here
                _setSourceFolderPath(path ? std::optional(QString::fromStdString(*path)) : std::nullopt);
            }
        });
}

void SourceFolderCardModel::selectFolder() {
    if (services() == nullptr) {
        return;
    }
    services()->folderPicker()->pickFolder(this, [this](const std::optional<QString>& chosen) {
        if (!chosen) {
            return;  // cancelled: nothing changes
        }
        const QString path = *chosen;
        // The path is converted to a std::string for the worker, while the callback keeps the
        // QString for display.
        runInBackground(
            _dependencies().background, this,
            [&repository = _dependencies().sourceFolderRepository, stored = path.toStdString()] {
                repository.setSourceFolderPath(stored);
            },
            [this, path](const std::exception_ptr& failure) {
                // A refusal by the folder lock is an expected answer and is shown to the user;
                // other failures yield nullopt and are rethrown below.
                if (const auto refusal = failure ? refusalText(failure) : std::nullopt) {
                    services()->snackBars()->show(*refusal, SnackBarController::Style::Error,
                                                  refusalDuration);
                    return;  // the setting is unchanged
                }
                rethrowFailure(failure);
                // Raised before the new path is set, so an initial load still under way cannot put
                // the old folder back.
                ++_revision;
                _setSourceFolderPath(path);
                services()->snackBars()->show(QStringLiteral("Dossier source défini : ") + folderName(path),
                                              SnackBarController::Style::Primary);
            });
    });
}

void SourceFolderCardModel::clearFolder() {
    if (services() == nullptr) {
        return;
    }
    services()->dialogs()->showConfirmationDialog(
        this, QStringLiteral("Supprimer le dossier source"),
        QStringLiteral("Êtes-vous sûr de vouloir supprimer le dossier source sélectionné ?"),
        QStringLiteral("Supprimer"),
        [this](bool confirmed) {
            if (!confirmed) {
                return;
            }
            // Runs only after the user confirmed; the path on the card stays until the repository
            // has cleared the setting.
            runInBackground(
                _dependencies().background, this,
                [&repository = _dependencies().sourceFolderRepository] {
                    repository.clearSourceFolderPath();
                },
                [this](const std::exception_ptr& failure) {
                    rethrowFailure(failure);
                    ++_revision;
                    _setSourceFolderPath(std::nullopt);
                    services()->snackBars()->show(QStringLiteral("Dossier source supprimé"));
                });
        },
        QStringLiteral("Annuler"));
}

void SourceFolderCardModel::copyPathToClipboard() {
    if (services() == nullptr || !_sourceFolderPath) {
        return;
    }
    _dependencies().clipboard.setText(*_sourceFolderPath);
    services()->snackBars()->show(QStringLiteral("Chemin copié dans le presse-papier"),
                                  SnackBarController::Style::Primary);
}

void SourceFolderCardModel::_setSourceFolderPath(std::optional<QString> path) {
    // Setting the same value again emits nothing, so QML does not reevaluate its bindings for no
    // change.
    if (_sourceFolderPath == path) {
        return;
    }
    _sourceFolderPath = std::move(path);
    emit sourceFolderPathChanged();
}

}  // namespace quorvel
