import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A card's error message: the text in a box with rounded corners, on the theme's error-container colour.
Rectangle {
    id: box

    property alias text: label.text

    color: AppTheme.errorContainer
    radius: 8
    implicitHeight: label.implicitHeight + 24
    Layout.fillWidth: true

    Label {
        id: label
        anchors.fill: parent
        anchors.margins: 12
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
        color: AppTheme.errorContainerText
    }
}
