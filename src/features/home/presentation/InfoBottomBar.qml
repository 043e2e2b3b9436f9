import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The bar along the bottom of the home page: the version ("1.4.0+27") at its right end, nothing else.
Rectangle {
    id: bar

    property string versionText: ""

    implicitHeight: 32
    color: AppTheme.pathBox

    Label {
        objectName: "versionText"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.versionText
        color: AppTheme.secondaryText
        font.pixelSize: 12
    }
}
