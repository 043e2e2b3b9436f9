/*
 * Reads the launch-at-startup registration once at the start and changes it on request, with the
 * service calls on the background lane. All state changes go through _setState, and _isLoading
 * doubles as the lock that keeps a second toggle out while a read or change is running.
 */
#include "src/features/settings/presentation/launch_at_startup_card_model.hpp"

#include "src/core/errors/error_text.hpp"
#include "src/core/presentation/background_task.hpp"

namespace quorvel {

void LaunchAtStartupCardModel::_loadEnabled() {
    runInBackground(
        _dependencies().background, this,
        [&service = _dependencies().launchAtStartupService] { return service.isEnabled(); },
        [this](const std::exception_ptr& failure, bool enabled) {
            // A throw here skips _setState, so _isLoading stays true and toggle keeps ignoring
            // requests.
            rethrowFailure(failure);
            _setState(enabled, false);
        });
}

void LaunchAtStartupCardModel::toggle(bool value) {
    if (services() == nullptr || _isLoading) {
        return;
    }
    // Keeps the old value on show and sets the loading flag before the work is queued, so that a
    // second click is refused at once.
    _setState(_isEnabled, true);
    runInBackground(
        _dependencies().background, this,
        [&service = _dependencies().launchAtStartupService, value] { service.setEnabled(value); },
        [this, value](const std::exception_ptr& failure) {
            if (failure) {
                _setState(!value, false);
                services()->snackBars()->show(
                    QStringLiteral("Erreur : ") + QString::fromStdString(errorText(failure)),
                    SnackBarController::Style::Error);
                return;
            }
            _setState(value, false);
            services()->snackBars()->show(
                value ? QStringLiteral("L'application se lancera au démarrage de votre ordinateur.")
                      : QStringLiteral("L'application ne se lancera plus au démarrage de votre ordinateur."),
                SnackBarController::Style::Primary);
        });
}

// Compares what the card shows, where an unread value counts as off. A first read of false
// therefore emits isLoadingChanged alone. Both fields are assigned before either signal, so a slot
// reading both properties sees the new pair.
void LaunchAtStartupCardModel::_setState(std::optional<bool> isEnabled, bool isLoading) {
    const bool shownBefore = this->isEnabled();
    const bool loadingBefore = _isLoading;
    _isEnabled = isEnabled;
    _isLoading = isLoading;
    if (this->isEnabled() != shownBefore) {
        emit isEnabledChanged();
    }
    if (_isLoading != loadingBefore) {
        emit isLoadingChanged();
    }
}

}  // namespace quorvel
