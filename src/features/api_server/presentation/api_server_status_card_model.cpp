/*
 * Keeps the state behind the server's status card and carries out its actions. Two subscriptions,
 * delivered through the GUI executor, feed the running and auto-starting flags, from which status
 * and its text are derived on demand. Starting or stopping the server and looking up the local
 * addresses run as background tasks whose completions update the model. A toggle never sets the
 * running flag itself: the card changes when the server announces its new state.
 */
#include "src/features/api_server/presentation/api_server_status_card_model.hpp"

#include "src/core/errors/error_text.hpp"
#include "src/core/errors/invalid_state_error.hpp"
#include "src/core/presentation/background_task.hpp"
#include "src/features/api_server/presentation/server_addresses.hpp"

namespace quorvel {
namespace {

constexpr std::chrono::milliseconds toggleFailureDuration{5000};
constexpr std::chrono::milliseconds noAddressDuration{4000};

// A state error's message alone; any other failure's text form.
QString failureText(const std::exception_ptr& failure) {
    // An exception_ptr does not give access to its exception; rethrowing it is the way to choose
    // by type.
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidStateError& error) {
        return QString::fromStdString(error.message());
    } catch (...) {
        return QString::fromStdString(errorText(failure));
    }
}

}  // namespace

void ApiServerStatusCardModel::_start() {
    const auto& dependencies = _dependencies();
    _statusSubscription = dependencies.apiServerControl.server().statusStreamWithInitial(
        guiExecutor(this), [this](const bool& running) { _setRunning(running); });
    _autoStartSubscription = dependencies.autoStartState.observeIsAutoStarting(
        guiExecutor(this), [this](const bool& autoStarting) { _setAutoStarting(autoStarting); },
        Observable<bool>::Start::withCurrent);
    _loadLocalIp();
}

ApiServerStatusCardModel::Status ApiServerStatusCardModel::status() const {
    // Auto-start wins over the running flag: with both set, the card still shows Starting.
    if (_autoStarting) {
        return Status::Starting;
    }
    return _running ? Status::Running : Status::Stopped;
}

QString ApiServerStatusCardModel::statusText() const {
    switch (status()) {
        case Status::Starting:
            return QStringLiteral("Démarrage en cours...");
        case Status::Running:
            return QStringLiteral("Serveur démarré");
        case Status::Stopped:
            break;
    }
    return QStringLiteral("Serveur arrêté");
}

QString ApiServerStatusCardModel::qrPayload() const {
    std::vector<std::string> ips;
    for (const QString& ip : _localIps) {
        ips.push_back(ip.toStdString());
    }
    // Without services there is no server to ask, so the payload carries the default port.
    const std::uint16_t port =
        services() ? _dependencies().apiServerControl.server().port() : ApiServerService::defaultPort;
    return QString::fromStdString(serverQrPayload(ips, port));
}

void ApiServerStatusCardModel::toggleServer() {
    // A second press while the first is still being carried out is ignored.
    if (services() == nullptr || _toggling) {
        return;
    }
    const bool wasRunning = _running;  // read once: the card follows the server's announcements only
    _setToggling(true);
    // The task works on what it captured, the server by reference and wasRunning by value, and
    // does not read the model's fields, which may change meanwhile.
    runInBackground(
        _dependencies().background, this,
        [&server = _dependencies().apiServerControl, wasRunning] {
            if (wasRunning) {
                server.stop();
            } else {
                server.start();
            }
        },
        [this](const std::exception_ptr& failure) {
            if (failure) {
                services()->snackBars()->show(failureText(failure), SnackBarController::Style::Error,
                                              toggleFailureDuration);
            }
            // Reached after success and failure alike; otherwise the toggle would stay blocked by
            // the check at the top.
            _setToggling(false);
        });
}

void ApiServerStatusCardModel::showQrCodeDialog() {
    if (services() == nullptr) {
        return;
    }
    // The list is also empty while the lookup is still running or after it failed, so this message
    // covers those cases too.
    if (_localIps.isEmpty()) {
        services()->snackBars()->show(QStringLiteral("Aucune adresse IP disponible"),
                                      SnackBarController::Style::Standard, noAddressDuration);
        return;
    }
    emit qrCodeDialogRequested();
}

void ApiServerStatusCardModel::_loadLocalIp() {
    runInBackground(
        _dependencies().background, this,
        [&networkInterfaces = _dependencies().networkInterfaces] {
            return getLocalNetworkIps(networkInterfaces);
        },
        [this](const std::exception_ptr& failure, const std::vector<std::string>& ips) {
            QStringList localIps;
            // A failed lookup is not shown to the user: it leaves the new list empty, which also
            // replaces addresses found earlier.
            if (!failure) {
                for (const auto& ip : ips) {
                    localIps.push_back(QString::fromStdString(ip));
                }
            }
            // A first lookup that finds nothing compares empty with empty and emits no signal.
            if (_localIps != localIps) {
                _localIps = localIps;
                emit localIpsChanged();
            }
        });
}

// Like the two setters below, stores the value before emitting, since a slot may read status() at
// once, and stays quiet when nothing changed. The signal does not promise a new status: if the
// server starts running during auto-start, status() is Starting before and after.
void ApiServerStatusCardModel::_setRunning(bool running) {
    if (_running != running) {
        _running = running;
        emit stateChanged();
    }
}

void ApiServerStatusCardModel::_setAutoStarting(bool autoStarting) {
    if (_autoStarting != autoStarting) {
        _autoStarting = autoStarting;
        emit stateChanged();
    }
}

void ApiServerStatusCardModel::_setToggling(bool toggling) {
    if (_toggling != toggling) {
        _toggling = toggling;
        emit stateChanged();
    }
}

}  // namespace quorvel
