#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QtQml/qqmlregistration.h>

#include "src/core/async/subscription.hpp"
#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The server status card: whether the local API server runs, its start and stop, the automatic start under
// way, and the pairing QR code with the computer's local addresses.
//
// The running state comes from the server's status subscription and the automatic start from its flag;
// both announce on their own threads and reach the model queued on the GUI thread (a model that is gone
// receives nothing). Starting, stopping and listing the addresses run on the work pool.
class ApiServerStatusCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY stateChanged)
    Q_PROPERTY(bool autoStarting READ isAutoStarting NOTIFY stateChanged)
    Q_PROPERTY(bool toggling READ isToggling NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    Q_PROPERTY(QStringList localIps READ localIps NOTIFY localIpsChanged)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY localIpsChanged)

  public:
    // What the card shows, the first that holds: the automatic start under way, running, stopped.
    enum class Status { Starting, Running, Stopped };  // capitalised: QML reads them
    Q_ENUM(Status)

    using ServicesModel::ServicesModel;

    [[nodiscard]] Status status() const;
    [[nodiscard]] QString statusText() const;
    // False until the first status has arrived.
    [[nodiscard]] bool isRunning() const { return _running; }
    [[nodiscard]] bool isAutoStarting() const { return _autoStarting; }
    // A start or stop asked from this card is under way.
    [[nodiscard]] bool isToggling() const { return _toggling; }
    [[nodiscard]] bool isBusy() const { return _toggling || _autoStarting; }
    // The IPv4 addresses offered to the devices; listed once, when the card is created.
    [[nodiscard]] QStringList localIps() const { return _localIps; }
    // The compact JSON {"ips":[...],"port":32768} of the QR code.
    [[nodiscard]] QString qrPayload() const;

    // Stops the server when it runs, else starts it (also before the first status has arrived), under the
    // source folder's lock. A failure shows its text for 5 seconds on the error colour (a folder that
    // another process serves or maintains: which one); the buttons are enabled again in every case.
    Q_INVOKABLE void toggleServer();

    // Asks the card to open the QR code dialog, or shows "Aucune adresse IP disponible" for 4 seconds when
    // no address is known (none found, or the listing has not completed yet).
    Q_INVOKABLE void showQrCodeDialog();

  signals:
    void stateChanged();
    void localIpsChanged();
    void qrCodeDialogRequested();

  protected:
    void _start() override;

  private:
    void _loadLocalIp();
    void _setRunning(bool running);
    void _setAutoStarting(bool autoStarting);
    void _setToggling(bool toggling);

    bool _running{false};
    bool _autoStarting{false};
    bool _toggling{false};
    QStringList _localIps;
    Subscription _statusSubscription;
    Subscription _autoStartSubscription;
};

}  // namespace quorvel
