#pragma once

#include <QObject>
#include <QVariant>

#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {

// The fakes of the UI tests, as the QML tests see them (context property `env`): the application services
// to hand to pages and cards, and the means to set the fakes' state and read what the window did.
class TestEnvironmentBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::AppServices* services READ services CONSTANT)

  public:
    explicit TestEnvironmentBridge(QObject* parent = nullptr) : QObject(parent) {}

    [[nodiscard]] AppServices* services() const { return _environment.services.get(); }

    Q_INVOKABLE void setSourceFolder(const QString& path) {
        _environment.sourceFolder.setSourceFolderPath(path.toStdString());
    }
    Q_INVOKABLE void clearSourceFolder() { _environment.sourceFolder.clearSourceFolderPath(); }
    // The stored path, or null when none is stored.
    Q_INVOKABLE QVariant storedSourceFolder() const {
        const auto path = _environment.sourceFolder.getSourceFolderPath();
        return path ? QVariant(QString::fromStdString(*path)) : QVariant();
    }
    Q_INVOKABLE void setAutoStarting(bool value) { _environment.autoStart.setAutoStarting(value); }
    Q_INVOKABLE void startServer() { _environment.server->start(); }
    Q_INVOKABLE void stopServer() {
        if (_environment.server->isRunning()) {
            _environment.server->stop();
        }
    }
    Q_INVOKABLE void setAddresses(const QStringList& addresses) {
        std::vector<std::string> ips;
        for (const QString& address : addresses) {
            ips.push_back(address.toStdString());
        }
        _environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", ips)});
    }
    Q_INVOKABLE QString clipboardText() const { return _environment.clipboard.text; }
    Q_INVOKABLE QString lastSnackBarText() const {
        return _environment.snackBars.empty() ? QString() : _environment.snackBars.back().text;
    }

    // A source folder (in a temporary folder) with one patient whose folder has the old name form, and
    // `photos` photos, the first `withThumbnails` of them with their thumbnail.
    Q_INVOKABLE void setSourceFolderWithPhotos(int photos, int withThumbnails) {
        const auto patient = _photos.path() / "source" / "user_u1" / "patient_p1";
        std::filesystem::remove_all(_photos.path() / "source");
        writeFile(patient / "_patient_info.json", R"({"firstName":"Jeanne","lastName":"Dupont"})");
        for (int i = 0; i < photos; ++i) {
            writeFile(patient / "medias" / ("p" + std::to_string(i) + ".jpg"), "photo");
            if (i < withThumbnails) {
                writeFile(patient / "thumb" / ("p" + std::to_string(i) + "_thumb.jpg"), "thumbnail");
            }
        }
        _environment.sourceFolder.setSourceFolderPath((_photos.path() / "source").string());
    }

    // Launch at login, as the system holds it.
    Q_INVOKABLE bool launchAtLoginEnabled() const { return _environment.launchAtLogin.enabled(); }
    Q_INVOKABLE void setLaunchAtLoginEnabled(bool enabled) { _environment.launchAtLogin.setEnabled(enabled); }
    // The stored update channel, or null when none is stored.
    Q_INVOKABLE QVariant storedUpdateChannel() const {
        const auto channel = _environment.preferences.getString(AutoUpdaterService::channelKey);
        return channel ? QVariant(QString::fromStdString(*channel)) : QVariant();
    }
    Q_INVOKABLE void clearUpdateChannel() { _environment.preferences.remove(AutoUpdaterService::channelKey); }
    // How many checks the update framework was asked for in the foreground.
    Q_INVOKABLE int foregroundUpdateChecks() const {
        return _environment.updateFramework.count({"check", "foreground"});
    }

    // Asks for a confirmation through the shared dialogs, as a card does; the answer goes to lastAnswer.
    Q_INVOKABLE void askConfirmation(const QString& title, const QString& message, const QString& confirm) {
        _lastAnswer = QVariant();
        _environment.services->dialogs()->showConfirmationDialog(
            this, title, message, confirm, [this](bool confirmed) { _lastAnswer = confirmed; });
    }
    // True or false once the dialog has closed; null before.
    Q_INVOKABLE QVariant lastAnswer() const { return _lastAnswer; }

  private:
    TempDir _photos;
    UiTestEnvironment _environment;
    QVariant _lastAnswer;
};

}  // namespace quorvel::test
