import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The confirmation of a regeneration: the message, the check box that limits the run to the photos whose
// output is missing (only when there are such photos: `checkBoxText` is set), "Annuler" and "Régénérer".
// finished(confirmed, missingOnly): (false, false) however else it closes (a press outside it, Escape).
Dialog {
    id: dialog

    property string message: ""
    property string checkBoxText: ""
    property bool _confirmed: false

    signal finished(bool confirmed, bool missingOnly)

    function show(title, message, checkBoxText) {
        dialog.title = title
        dialog.message = message
        dialog.checkBoxText = checkBoxText
        missingOnly.checked = false
        open()
    }

    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    font.capitalization: Font.MixedCase

    onAboutToShow: _confirmed = false
    onClosed: finished(_confirmed, _confirmed && checkBoxText !== "" && missingOnly.checked)

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            text: dialog.message
            wrapMode: Text.Wrap
            color: AppTheme.secondaryText
            Layout.fillWidth: true
        }
        CheckBox {
            id: missingOnly
            objectName: "missingOnlyCheckBox"
            visible: dialog.checkBoxText !== ""
            text: dialog.checkBoxText
            Material.accent: AppTheme.primary
            leftPadding: 0
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "dismissButton"
            text: "Annuler"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: AppTheme.primary
            onClicked: dialog.close()
        }
        Button {
            objectName: "confirmButton"
            text: "Régénérer"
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
