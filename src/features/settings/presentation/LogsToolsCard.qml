import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The logs card: opens the log folder or the latest log file.
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model

    icon: Icons.bugReport
    title: "Logs"
    description: "Ouvrir le dossier des logs ou le dernier fichier de log."

    LogsToolsCardModel {
        id: model
        services: card.services
    }

    Flow {
        spacing: 8
        Layout.fillWidth: true
        ActionButton {
            objectName: "openLogsFolderButton"
            glyph: Icons.folderOpen
            text: "Ouvrir dossier logs"
            onClicked: model.openLogsFolder()
        }
        ActionButton {
            objectName: "openLatestLogButton"
            outlined: true
            glyph: Icons.description
            text: "Ouvrir dernier log"
            onClicked: model.openLatestLogFile()
        }
    }
}
