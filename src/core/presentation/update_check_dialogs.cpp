/*
 * Listens to the outcomes of update checks from construction on and turns those the user asked for
 * into a dialog. The outcomes arrive through the GUI executor, _show picks the dialog by result,
 * and failureMessage words the failures. This object is the context of both the subscription's
 * executor and the dialogs, so neither an outcome nor an answer reaches it once it is destroyed.
 */
#include "src/core/presentation/update_check_dialogs.hpp"

#include "src/core/async/unhandled_error.hpp"
#include "src/core/presentation/gui_executor.hpp"

namespace quorvel {

UpdateCheckDialogs::UpdateCheckDialogs(AutoUpdaterService& autoUpdater, CommonDialogController& dialogs,
                                       QObject* parent)
    : QObject(parent), _autoUpdater(autoUpdater), _dialogs(dialogs) {
    _outcomes = _autoUpdater.subscribeToCheckOutcomes(
        guiExecutor(this), [this](const UpdateCheckOutcome& outcome) { _show(outcome); });
}

// Rethrows the error to find out its type. An unreachable server, a null error and exceptions of
// other types all end in the last message, about the connection.
QString UpdateCheckDialogs::failureMessage(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const UpdateCheckError& failure) {
        switch (failure.kind()) {
            case UpdateCheckError::Kind::timedOut:
                return QStringLiteral(
                    "Le serveur des mises à jour n'a pas répondu à temps. Réessayez dans quelques minutes.");
            case UpdateCheckError::Kind::tooLarge:
            case UpdateCheckError::Kind::invalidFeed:
                return QStringLiteral(
                    "La liste des versions reçue du serveur des mises à jour est illisible. Réessayez plus "
                    "tard.");
            // Leaves the switch and the handler for the common message at the end.
            case UpdateCheckError::Kind::unreachable:
                break;
        }
    } catch (...) {
    }
    return QStringLiteral(
        "Le serveur des mises à jour n'a pas pu être joint. Vérifiez la connexion Internet de cet "
        "ordinateur, "
        "puis réessayez.");
}

void UpdateCheckDialogs::_show(const UpdateCheckOutcome& outcome) {
    if (outcome.inBackground) {
        return;
    }
    const QString running = QString::fromStdString(outcome.runningVersion);
    switch (outcome.result) {
        case UpdateCheckOutcome::Result::updateAvailable:
            // Both versions go into one arg() call, which fills the two places in a single pass,
            // so a "%2" inside the first text would not be replaced.
            _dialogs.showConfirmationDialog(
                this, QStringLiteral("Mise à jour disponible"),
                QStringLiteral("La version %1 est disponible (vous utilisez la version %2). Sa page de "
                               "téléchargement s'ouvre dans votre navigateur.")
                    .arg(QString::fromStdString(outcome.latestVersion), running),
                QStringLiteral("Télécharger"),
                [this, url = outcome.downloadUrl](bool confirmed) {
                    if (!confirmed) {
                        return;
                    }
                    // The answer comes in through the window's call to complete(), so a failure to
                    // open the page is reported here instead of escaping into that call.
                    try {
                        _autoUpdater.openDownloadPage(url);
                    } catch (...) {
                        reportUnhandledError(std::current_exception());
                    }
                },
                QStringLiteral("Plus tard"));
            break;
        case UpdateCheckOutcome::Result::upToDate:
            _dialogs.showInfoDialog(this, QStringLiteral("Aucune mise à jour"),
                                    QStringLiteral("Vous utilisez la dernière version (%1).").arg(running));
            break;
        case UpdateCheckOutcome::Result::failed:
            _dialogs.showInfoDialog(this, QStringLiteral("Vérification impossible"),
                                    failureMessage(outcome.error));
            break;
        // There is no result to tell the user about, so no dialog opens.
        case UpdateCheckOutcome::Result::none:
            break;
    }
}

}  // namespace quorvel
