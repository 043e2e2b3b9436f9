import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The server status card: whether the local API server runs, its start and stop, the automatic start under
// way, and the QR code that the devices scan to pair.
Pane {
    id: card

    property AppServices services
    readonly property alias model: model
    readonly property alias qrCodeDialog: qrCodeDialog

    padding: 16
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }

    ApiServerStatusCardModel {
        id: model
        services: card.services
        onQrCodeDialogRequested: qrCodeDialog.open()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 16

        MaterialIcon {
            objectName: "statusIcon"
            size: 40
            icon: model.status === ApiServerStatusCardModel.Starting ? Icons.cloudSync
                : model.status === ApiServerStatusCardModel.Running ? Icons.cloudDone : Icons.cloudOff
            color: model.status === ApiServerStatusCardModel.Starting ? AppTheme.primary
                 : model.status === ApiServerStatusCardModel.Running ? AppTheme.success : AppTheme.error
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: "Serveur API"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppTheme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "statusText"
                text: model.statusText
                color: AppTheme.secondaryText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        ToolIconButton {
            objectName: "qrButton"
            visible: model.running
            enabled: !model.busy
            glyph: Icons.qrCode
            iconColor: AppTheme.primary
            toolTip: "Afficher le QR code"
            popupOpen: qrCodeDialog.visible
            onClicked: model.showQrCodeDialog()
        }

        BusyIndicator {
            objectName: "autoStartIndicator"
            visible: model.autoStarting
            running: visible
            implicitWidth: 40
            implicitHeight: 40
        }

        ToolIconButton {
            objectName: "toggleButton"
            visible: !model.autoStarting
            enabled: !model.toggling
            glyph: model.running ? Icons.stop : Icons.playArrow
            iconColor: model.running ? AppTheme.error : AppTheme.primary
            toolTip: model.running ? "Arrêter" : "Démarrer"
            onClicked: model.toggleServer()
        }
    }

    QrCodeDialog {
        id: qrCodeDialog
        parent: Overlay.overlay
        payload: model.qrPayload
        addresses: model.localIps
    }
}
