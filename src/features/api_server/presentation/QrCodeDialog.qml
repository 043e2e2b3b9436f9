import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// "Adresses du serveur": the pairing QR code (the addresses and the port, in JSON) and the addresses as
// selectable text. "Fermer", a press outside or Escape closes it.
Dialog {
    id: dialog

    property string payload: ""
    property var addresses: []

    title: "Adresses du serveur"
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    font.capitalization: Font.MixedCase

    contentItem: RowLayout {
        spacing: 24

        ColumnLayout {
            spacing: 8
            Layout.alignment: Qt.AlignTop
            QrCode {
                objectName: "qrCode"
                text: dialog.payload
                margin: 10
                Layout.preferredWidth: 100
                Layout.preferredHeight: 100
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                text: "Scanner le QR code"
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.secondaryText
                Layout.fillWidth: true
            }
        }

        ColumnLayout {
            spacing: 8
            Layout.alignment: Qt.AlignTop
            Label {
                text: "Adresses disponibles :"
                font.weight: Font.DemiBold
                color: AppTheme.text
            }
            ScrollView {
                id: addressList
                Layout.preferredWidth: 160
                Layout.preferredHeight: 100
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                Column {
                    spacing: 4
                    Repeater {
                        model: dialog.addresses
                        TextEdit {
                            text: modelData
                            readOnly: true
                            selectByMouse: true
                            selectionColor: AppTheme.primary
                            font.pixelSize: 15
                            color: AppTheme.text
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        Button {
            objectName: "closeButton"
            text: "Fermer"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: AppTheme.primary
            onClicked: dialog.close()
        }
    }
}
