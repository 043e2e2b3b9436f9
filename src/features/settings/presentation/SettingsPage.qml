import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The settings page: the maintenance cards in a flowing grid, two columns when the body is wider than 900
// logical pixels, one otherwise. Every card reads its own settings again each time the page is opened.
Page {
    id: page

    property AppServices services
    readonly property alias layoutModel: layoutModel

    background: Rectangle { color: AppTheme.background }

    SettingsPageModel {
        id: layoutModel
        availableWidth: body.availableWidth
    }

    header: ToolBar {
        Material.background: AppTheme.primary
        Material.foreground: AppTheme.primaryText
        Material.elevation: 2
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 8
            ToolIconButton {
                objectName: "backButton"
                glyph: Icons.arrowBack
                iconColor: AppTheme.primaryText
                toolTip: "Retour"
                onClicked: page.StackView.view.pop()
            }
            Label {
                text: "Paramètres"
                font.pixelSize: 20
                color: AppTheme.primaryText
                Layout.fillWidth: true
            }
        }
    }

    ScrollView {
        id: body
        anchors.fill: parent
        contentWidth: availableWidth
        // Scrolled with the wheel and the scroll bar; a press on a card's button is never taken for a drag.
        Component.onCompleted: contentItem.interactive = false

        Flow {
            id: grid
            objectName: "cardGrid"
            readonly property real cardWidth:
                (width - leftPadding - rightPadding - (layoutModel.columnCount - 1) * spacing) / layoutModel.columnCount

            width: body.availableWidth
            padding: 16
            spacing: 16

            // The cards, in this order, row by row with two columns.
            SourceFolderCard {
                width: grid.cardWidth
                services: page.services
            }
            LaunchAtStartupCard {
                width: grid.cardWidth
                services: page.services
            }
            RegenerateImagesCard {
                width: grid.cardWidth
                services: page.services
            }
            MigratePatientFoldersCard {
                width: grid.cardWidth
                services: page.services
            }
            CheckUpdatesCard {
                width: grid.cardWidth
                services: page.services
            }
            LogsToolsCard {
                width: grid.cardWidth
                services: page.services
            }
        }
    }
}
