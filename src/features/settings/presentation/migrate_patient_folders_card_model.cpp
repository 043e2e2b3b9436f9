/*
 * Asks for confirmation, runs the migration on the maintenance lane and shows its outcome.
 * _confirming covers the time the dialog is open and _isMigrating the run itself; together they
 * keep a second migration from being started from this card. The completion step always ends the
 * migrating state, with an error text or an empty one.
 */
#include "src/features/settings/presentation/migrate_patient_folders_card_model.hpp"

#include "src/core/errors/error_text.hpp"
#include "src/core/presentation/background_task.hpp"

namespace quorvel {

void MigratePatientFoldersCardModel::startMigration() {
    if (services() == nullptr || _isMigrating || _confirming) {
        return;
    }
    // Set before the dialog is shown, since _isMigrating is still false while the user decides.
    _confirming = true;
    services()->dialogs()->showConfirmationDialog(
        this, QStringLiteral("Renommer les dossiers patients"),
        QStringLiteral(
            "Cette opération va renommer tous les dossiers patients pour inclure le nom du patient. "
            "Les dossiers existants seront mis à jour même s'ils ont déjà le nom. Cette opération "
            "peut prendre du temps selon le nombre de patients."),
        QStringLiteral("Renommer"),
        [this](bool confirmed) {
            // Cleared for both answers; otherwise a refusal would block every later attempt.
            _confirming = false;
            if (!confirmed) {
                return;
            }
            // Marks the run as started in the same callback that cleared _confirming, and removes
            // the error text of an earlier run.
            _setState(true, QString());
            runInBackground(
                _dependencies().maintenance, this,
                [&useCase = _dependencies().migratePatientFoldersUseCase] { return useCase.execute(); },
                [this](const std::exception_ptr& failure, const std::optional<std::int64_t>& total) {
                    // Three outcomes: a failure and a missing total both fill the error box, while
                    // any number, 0 included, leaves it empty and goes to the snack bar.
                    if (failure) {
                        _setState(false, QString::fromStdString(errorText(failure)));
                    } else if (!total) {
                        _setState(false,
                                  QString::fromStdString(MigratePatientFoldersUseCase::outcomeText(total)));
                    } else {
                        _setState(false, QString());
                        services()->snackBars()->show(
                            QString::fromStdString(MigratePatientFoldersUseCase::outcomeText(total)),
                            SnackBarController::Style::Primary);
                    }
                });
        },
        QStringLiteral("Annuler"));
}

// Both properties share one signal, so the fields are updated together before it is emitted, and
// an unchanged pair emits nothing.
void MigratePatientFoldersCardModel::_setState(bool isMigrating, QString errorMessage) {
    if (_isMigrating == isMigrating && _errorMessage == errorMessage) {
        return;
    }
    _isMigrating = isMigrating;
    _errorMessage = std::move(errorMessage);
    emit stateChanged();
}

}  // namespace quorvel
