import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The source folder card: the chosen folder's path with its copy and clear buttons, and the button that
// opens the folder picker.
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model

    icon: Icons.folder
    title: "Dossier source"
    description: "Définissez le dossier où seront stockées les photos"

    SourceFolderCardModel {
        id: model
        services: card.services
    }

    Rectangle {
        objectName: "pathBox"
        visible: model.hasSourceFolder
        color: AppTheme.pathBox
        radius: 8
        implicitHeight: pathRow.implicitHeight + 8
        Layout.fillWidth: true

        RowLayout {
            id: pathRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 0
            TextEdit {
                objectName: "pathText"
                text: model.sourceFolderPath
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                selectionColor: AppTheme.primary
                color: AppTheme.text
                font.pixelSize: 14
                Layout.fillWidth: true
            }
            ToolIconButton {
                objectName: "copyButton"
                glyph: Icons.contentCopy
                toolTip: "Copier le chemin"
                onClicked: model.copyPathToClipboard()
            }
            ToolIconButton {
                objectName: "clearButton"
                glyph: Icons.close
                toolTip: "Supprimer"
                onClicked: model.clearFolder()
            }
        }
    }

    ActionButton {
        objectName: "selectButton"
        glyph: Icons.folderOpen
        text: model.selectButtonText
        onClicked: model.selectFolder()
    }
}
