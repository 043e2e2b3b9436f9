import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The home page's app bar, in the primary colour: the logo as title (not centred), the menu at the right.
ToolBar {
    id: bar

    signal settingsRequested()

    Material.background: AppTheme.primary
    Material.foreground: AppTheme.primaryText
    Material.elevation: 2
    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4

        Image {
            objectName: "logo"
            source: "qrc:/Quorvel/assets/icons/logo-transparent.png"
            fillMode: Image.PreserveAspectFit
            Layout.preferredHeight: 36
            Layout.preferredWidth: 36 * sourceSize.width / Math.max(1, sourceSize.height)
            smooth: true
            mipmap: true
        }

        Item { Layout.fillWidth: true }

        AppMenu {
            onSettingsSelected: bar.settingsRequested()
        }
    }
}
