import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// Shown on the home page while no source folder is stored: why nothing else can be done yet, and the way
// to the settings page.
Item {
    id: view

    signal openSettings()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 12

        MaterialIcon {
            icon: Icons.folderOff
            size: 56
            color: AppTheme.error
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Aucun dossier source défini"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppTheme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            text: "Vous devez définir le dossier où seront stockées les photos avant de pouvoir continuer."
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ActionButton {
            objectName: "openSettingsButton"
            glyph: Icons.settings
            text: "Ouvrir les paramètres"
            onClicked: view.openSettings()
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
        }
    }
}
