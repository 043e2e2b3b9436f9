import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The app bar's menu: a three-dots button ("Menu") with one entry, "Paramètres".
ToolIconButton {
    id: button

    readonly property alias menu: menu

    signal settingsSelected()

    glyph: Icons.moreVert
    iconColor: AppTheme.primaryText
    toolTip: "Menu"
    popupOpen: menu.visible
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "appMenu"
        y: button.height
        x: button.width - width

        MenuItem {
            id: settingsEntry
            objectName: "settingsEntry"
            text: "Paramètres"
            onTriggered: button.settingsSelected()
            contentItem: RowLayout {
                spacing: 12
                MaterialIcon {
                    icon: Icons.settings
                    color: AppTheme.secondaryText
                }
                Label {
                    text: settingsEntry.text
                    Layout.fillWidth: true
                }
            }
        }
    }
}
