/*
 * Takes one regeneration from the button press to its end report. A start counts the images in the
 * background; the callback reports a failure, shows the empty-folder dialog or emits the
 * confirmation signal, and the answer comes back through completeConfirmation, which launches the
 * run. _starting covers counting and confirming, _running covers the run, and either one blocks a
 * new start. Stream events update the members and emit stateChanged, on which QML rereads the
 * properties. _run holds the stream that identifies the run, so a late cancel can tell its own run
 * from a newer one.
 */
#include "src/features/settings/presentation/regenerate_images_card_model.hpp"

#include "src/core/errors/error_text.hpp"
#include "src/core/presentation/background_task.hpp"
#include "src/core/presentation/gui_executor.hpp"

namespace quorvel {
namespace {

// Inside the class the name errorText finds the property getter, so the members reach the free
// function through this one.
QString textOf(const std::exception_ptr& error) {
    return QString::fromStdString(errorText(error));
}

}  // namespace

QString RegenerateImagesCardModel::wordOf(RegenerationType type) {
    switch (type) {
        case RegenerationType::thumbnail:
            return QStringLiteral("miniatures");
        case RegenerationType::preview:
            return QStringLiteral("previews");
        case RegenerationType::both:
            return QStringLiteral("miniatures et previews");
    }
    return {};
}

QString RegenerateImagesCardModel::progressText() const {
    if (!_progress) {
        return {};
    }
    // Each arg call fills the lowest marker left, so the calls must keep this order; the final %
    // has no digit after it and stays as text.
    return QStringLiteral("Progression : %1/%2 images (%3%)")
        .arg(_progress->processed)
        .arg(_progress->total)
        .arg(QString::number(_progress->percentage, 'f', 1));
}

void RegenerateImagesCardModel::startRegeneration(Kind kind) {
    if (services() == nullptr || _starting || _running) {
        return;
    }
    // Set before the count begins, so a second press during it stops at the guard above.
    _starting = true;
    const RegenerationType type =
        kind == Kind::Thumbnail ? RegenerationType::thumbnail : RegenerationType::preview;
    runInBackground(
        _dependencies().maintenance, this,
        [&service = _dependencies().regenerationService, type] { return service.getRegenerationStats(type); },
        [this, type](const std::exception_ptr& failure, const RegenerationStats& stats) {
            if (failure) {
                _starting = false;
                services()->snackBars()->show(
                    QStringLiteral("Erreur lors du comptage des images : ") + textOf(failure),
                    SnackBarController::Style::Error);
                return;
            }
            // _starting stays set until the dialog's callback, so presses behind the open dialog
            // do nothing.
            if (stats.total == 0) {
                services()->dialogs()->showInfoDialog(
                    this, QStringLiteral("Aucune image trouvée"),
                    QStringLiteral("Aucune image trouvée à régénérer dans le dossier source."),
                    [this] { _starting = false; });
                return;
            }
            // Kept for completeConfirmation, which receives two booleans and nothing about the
            // type or the counts.
            _type = type;
            _stats = stats;
            const QString word = wordOf(type);
            // With 12 thumbnails missing the check box reads "Traiter uniquement les 12 images
            // sans miniatures"; with none missing its text is empty.
            emit confirmationRequested(
                QStringLiteral("Régénérer toutes les images"),
                QStringLiteral(
                    "Cette opération va régénérer toutes les %1 pour %2 images. Cela peut prendre du "
                    "temps.")
                    .arg(word)
                    .arg(stats.total),
                stats.missing > 0
                    ? QStringLiteral("Traiter uniquement les %1 images sans %2").arg(stats.missing).arg(word)
                    : QString());
        });
}

void RegenerateImagesCardModel::completeConfirmation(bool confirmed, bool missingOnly) {
    // An answer without a pending start is dropped, so answering twice cannot launch two runs.
    if (!_starting) {
        return;
    }
    _starting = false;
    if (confirmed) {
        // With nothing missing there was no check box, so a true missingOnly is ignored and the
        // run takes all images.
        _startRun(missingOnly && _stats.missing > 0);
    }
}

void RegenerateImagesCardModel::_startRun(bool missingOnly) {
    _running = true;
    _cancelling = false;
    // What the previous run left is cleared before the signal, so the card does not show old
    // progress or an old error.
    _progress.reset();
    _errorText.clear();
    emit stateChanged();
    try {
        _run = _dependencies().regenerationService.regenerateAllImages(missingOnly, _type);
        _subscription = _run->subscribe(guiExecutor(this),
                                        {[this](const RegenerationProgressEntity& progress) {
                                             _progress = progress;
                                             emit stateChanged();
                                         },
                                         [this](const std::exception_ptr& error) {
                                             _running = false;
                                             _errorText = textOf(error);
                                             emit stateChanged();
                                         },
                                         [this] {
                                             _onEnd();
                                         }},
                                        RegenerationProgressStream::Start::withCurrent);
    } catch (...) {
        // Reached whether the start or the subscription threw; dropping both leaves nothing to
        // cancel and allows a new start.
        _run.reset();
        _subscription.cancel();
        _running = false;
        _errorText = textOf(std::current_exception());
        emit stateChanged();
    }
}

void RegenerateImagesCardModel::_onEnd() {
    _running = false;
    emit stateChanged();
    // Without a progress event, or with a total of 0, the message leaves the counts out.
    services()->snackBars()->show(_progress && _progress->total >= 1
                                      ? QStringLiteral("Régénération terminée : %1/%2 images")
                                            .arg(_progress->processed)
                                            .arg(_progress->total)
                                      : QStringLiteral("Régénération terminée"),
                                  SnackBarController::Style::Primary);
}

void RegenerateImagesCardModel::cancelRegeneration() {
    if (services() == nullptr || !_running || _cancelling || !_run) {
        return;
    }
    _cancelling = true;
    // The end of the stream reaches the card while the service waits for the photos in flight.
    runInBackground(
        _dependencies().ownThread, this,
        [&service = _dependencies().regenerationService, run = _run] { service.cancelRun(*run); },
        [this, run = _run](const std::exception_ptr& failure) {
            if (run == _run) {  // else a run started since: it is not this cancel's to end
                _subscription.cancel();
                _running = false;
                _cancelling = false;
                _progress.reset();
                emit stateChanged();
            }
            // Last, so that a failed cancel still puts the card back to idle before the error goes
            // on.
            rethrowFailure(failure);
        });
}

}  // namespace quorvel
