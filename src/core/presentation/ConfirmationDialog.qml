import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal alert dialog with a title, a message and two text buttons: the dismiss button, then the confirm
// button. finished(true) only for the confirm button; any other way of closing (the dismiss button, a press
// outside the dialog, Escape) gives finished(false).
Dialog {
    id: dialog

    property string message: ""
    property string confirmActionText: ""
    property string dismissiveActionText: "Annuler"
    property bool _confirmed: false

    signal finished(bool confirmed)

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    font.capitalization: Font.MixedCase

    onAboutToShow: _confirmed = false
    onClosed: finished(_confirmed)

    contentItem: Label {
        text: dialog.message
        wrapMode: Text.Wrap
        color: AppTheme.secondaryText
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "dismissButton"
            text: dialog.dismissiveActionText
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: AppTheme.primary
            onClicked: dialog.close()
        }
        Button {
            objectName: "confirmButton"
            text: dialog.confirmActionText
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: AppTheme.primary
            onClicked: {
                dialog._confirmed = true
                dialog.close()
            }
        }
    }
}
