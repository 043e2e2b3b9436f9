#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The updates card: the update channel ("stable" or "beta") and the button that checks for updates now.
// Choosing a channel stores it and points the update framework at its feed, without checking; the card
// then shows it. A check started here is told in a dialog (UpdateCheckDialogs). Failures of the channel's
// storing or of starting a check go to the unhandled-error handler.
class CheckUpdatesCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channel READ channel NOTIFY channelChanged)
    Q_PROPERTY(int channelIndex READ channelIndex NOTIFY channelChanged)
    Q_PROPERTY(QVariantList channelChoices READ channelChoices CONSTANT)

  public:
    using ServicesModel::ServicesModel;

    // The channel shown: "stable" until the stored one is read.
    [[nodiscard]] QString channel() const { return _channel; }
    // Where the shown channel is among the choices (-1: none of them).
    [[nodiscard]] int channelIndex() const;
    // The drop-down's choices: {text, value} for "Stable" and "Beta".
    [[nodiscard]] static QVariantList channelChoices();

    // The user chose a channel (an empty value, no choice, does nothing).
    Q_INVOKABLE void changeChannel(const QString& value);
    // A check in the foreground, with the feed currently set.
    Q_INVOKABLE void checkForUpdates();

  signals:
    void channelChanged();

  protected:
    void _start() override { _loadChannel(); }

  private:
    void _loadChannel();
    void _setChannel(const QString& channel);

    QString _channel{QStringLiteral("stable")};
};

}  // namespace quorvel
