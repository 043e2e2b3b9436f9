import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The launch-at-login card: a switch row that registers the application to start at login, or removes it.
// The switch is disabled while the registration is read or changed, and shows the model's value (during a
// change, the previous one).
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model

    icon: Icons.powerSettingsNew
    title: "Démarrer au lancement"
    description: "Lancer automatiquement l'application au démarrage de Windows."

    LaunchAtStartupCardModel {
        id: model
        services: card.services
    }

    SwitchDelegate {
        id: launchSwitch
        objectName: "launchSwitch"
        text: "Activer le démarrage automatique"
        checked: model.isEnabled
        enabled: !model.isLoading
        leftPadding: 0
        rightPadding: 0
        Layout.fillWidth: true
        onToggled: {
            model.toggle(checked)
            checked = Qt.binding(() => model.isEnabled)  // the model tells what it shows
        }
    }
}
