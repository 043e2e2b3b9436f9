import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quorvel

// The window's snack bar: floats above the bottom of the window, over the pages (dialogs stay above it),
// shows what the models ask the controller for, for the time they ask; a new one replaces the one shown.
Item {
    id: host

    property SnackBarController controller
    // What is shown, for tests and screenshots.
    readonly property bool shown: bar.shown
    readonly property string text: label.text
    readonly property color color: bar.color
    property real bottomMargin: 44

    function show(text, style, durationMs) {
        label.text = text
        bar.style = style
        bar.shown = true
        hideTimer.interval = durationMs
        hideTimer.restart()
    }

    Connections {
        target: host.controller
        function onRequested(text, style, durationMs) {
            host.show(text, style, durationMs)
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.shown = false
    }

    Rectangle {
        id: bar

        property bool shown: false
        property int style: SnackBarController.Standard

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: host.bottomMargin
        width: Math.min(host.width - 24, Math.max(344, label.implicitWidth + 32))
        height: label.implicitHeight + 28
        radius: 4
        color: style === SnackBarController.Error ? AppTheme.error
             : style === SnackBarController.Primary ? AppTheme.primary : AppTheme.snackBar
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        // A press on the bar, beside its text, lets it go at once.
        MouseArea {
            anchors.fill: parent
            onClicked: bar.shown = false
        }

        // The text can be selected and copied (an error to pass on, say).
        TextEdit {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            readOnly: true
            selectByMouse: true
            selectionColor: AppTheme.snackBarText
            selectedTextColor: AppTheme.snackBar
            color: bar.style === SnackBarController.Standard ? AppTheme.snackBarText : AppTheme.primaryText
            font.pixelSize: 14
        }
    }
}
