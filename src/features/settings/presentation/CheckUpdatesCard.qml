import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The updates card: the update channel in a drop-down, and the button that checks for updates now.
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model

    icon: Icons.systemUpdate
    title: "Mises à jour"
    description: "Vérifiez si une mise à jour est disponible pour rester à jour."

    CheckUpdatesCardModel {
        id: model
        services: card.services
    }

    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true
        Label {
            text: "Canal de mise à jour"
            color: AppTheme.secondaryText
            font.pixelSize: 12
        }
        ComboBox {
            id: channelBox
            objectName: "channelBox"
            model: card.model.channelChoices
            textRole: "text"
            valueRole: "value"
            currentIndex: card.model.channelIndex
            Layout.fillWidth: true
            onActivated: (index) => {
                card.model.changeChannel(valueAt(index))
                currentIndex = Qt.binding(() => card.model.channelIndex)  // shown once stored
            }
        }
    }

    ActionButton {
        objectName: "checkUpdatesButton"
        glyph: Icons.refresh
        text: "Vérifier les mises à jour"
        onClicked: card.model.checkForUpdates()
    }
}
