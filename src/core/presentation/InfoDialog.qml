import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal alert dialog with a title, a message and one "OK" button; finished() once it has closed, however
// it was closed.
Dialog {
    id: dialog

    property string message: ""

    signal finished()

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    font.capitalization: Font.MixedCase

    onClosed: finished()

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        color: AppTheme.secondaryText
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "okButton"
            text: "OK"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: AppTheme.primary
            onClicked: dialog.close()
        }
    }
}
