/*
 * Shows the update channel and passes the user's choices to the updater service on the background
 * lane. Each operation captures the service for the work and touches the card in the completion
 * step. The shown channel changes through _setChannel, after the service has read or stored the
 * value, so the card does not run ahead of what is stored.
 */
#include "src/features/settings/presentation/check_updates_card_model.hpp"

#include <QVariantMap>

#include "src/core/presentation/background_task.hpp"

namespace quorvel {

QVariantList CheckUpdatesCardModel::channelChoices() {
    return {
        QVariantMap{{QStringLiteral("text"), QStringLiteral("Stable")},
                    {QStringLiteral("value"), QString::fromLatin1(AutoUpdaterService::stableChannel)}},
        QVariantMap{{QStringLiteral("text"), QStringLiteral("Beta")},
                    {QStringLiteral("value"), QString::fromLatin1(AutoUpdaterService::betaChannel)}},
    };
}

// Compares the stored values, not the display texts, and returns the position in channelChoices: 0
// for the stable channel, 1 for beta.
int CheckUpdatesCardModel::channelIndex() const {
    const QVariantList choices = channelChoices();
    for (int i = 0; i < choices.size(); ++i) {
        if (choices[i].toMap().value(QStringLiteral("value")).toString() == _channel) {
            return i;
        }
    }
    return -1;
}

void CheckUpdatesCardModel::_loadChannel() {
    runInBackground(
        _dependencies().background, this,
        [&autoUpdater = _dependencies().autoUpdaterService] { return autoUpdater.getChannel(); },
        [this](const std::exception_ptr& failure, const std::string& channel) {
            // Must come first: on failure it throws, and the channel already shown stays in place.
            rethrowFailure(failure);
            _setChannel(QString::fromStdString(channel));
        });
}

void CheckUpdatesCardModel::changeChannel(const QString& value) {
    if (services() == nullptr || value.isEmpty()) {
        return;
    }
    runInBackground(
        _dependencies().background, this,
        [&autoUpdater = _dependencies().autoUpdaterService, channel = value.toStdString()] {
            // The channel is stored before the feed address is updated; if storing throws, the
            // feed is left as it was.
            autoUpdater.setChannel(channel);
            autoUpdater.updateFeedUrl();
        },
        [this, value](const std::exception_ptr& failure) {
            rethrowFailure(failure);
            _setChannel(value);
        });
}

void CheckUpdatesCardModel::checkForUpdates() {
    if (services() == nullptr) {
        return;
    }
    runInBackground(
        _dependencies().background, this,
        [&autoUpdater = _dependencies().autoUpdaterService] { autoUpdater.checkForUpdates(); },
        rethrowFailure);
}

// Signals real changes only. Reading back "stable" at the start, when the card already shows it,
// emits nothing.
void CheckUpdatesCardModel::_setChannel(const QString& channel) {
    if (_channel == channel) {
        return;
    }
    _channel = channel;
    emit channelChanged();
}

}  // namespace quorvel
