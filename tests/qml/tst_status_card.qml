import QtQuick
import QtQuick.Controls
import QtTest
import Quorvel
import "helpers.js" as H

// The server status card over a real server on 127.0.0.1: its three states, its buttons, the QR dialog.
Item {
    id: root
    width: 640
    height: 360

    Component {
        id: card
        ApiServerStatusCard {
            services: env.services
            width: root.width
        }
    }

    TestCase {
        name: "ApiServerStatusCard"
        when: windowShown

        function cleanup() {
            env.stopServer()
            env.setAutoStarting(false)
        }

        function test_stoppedThenStartedFromTheCard() {
            const item = createTemporaryObject(card, root)
            tryVerify(() => H.findText(item, "Serveur arrêté") !== null)
            const toggle = H.findNamed(item, "toggleButton")
            compare(toggle.toolTip, "Démarrer")
            verify(!H.findNamed(item, "qrButton").visible)
            mouseClick(toggle)
            tryVerify(() => H.findText(item, "Serveur démarré") !== null)
            tryCompare(toggle, "toolTip", "Arrêter")
            tryCompare(toggle, "enabled", true)
            const qr = H.findNamed(item, "qrButton")
            verify(qr.visible && qr.enabled)
            compare(qr.toolTip, "Afficher le QR code")
            mouseClick(toggle)
            tryVerify(() => H.findText(item, "Serveur arrêté") !== null)
        }

        function test_theAutomaticStartShowsASpinnerInsteadOfTheButton() {
            env.startServer()
            const item = createTemporaryObject(card, root)
            env.setAutoStarting(true)
            tryVerify(() => H.findText(item, "Démarrage en cours...") !== null)
            verify(H.findNamed(item, "autoStartIndicator").visible)
            verify(!H.findNamed(item, "toggleButton").visible)
            verify(!H.findNamed(item, "qrButton").enabled)
            env.setAutoStarting(false)
            tryVerify(() => H.findText(item, "Serveur démarré") !== null)
            verify(!H.findNamed(item, "autoStartIndicator").visible)
        }

        function test_theQrDialogShowsTheAddressesAndCloses() {
            env.setAddresses(["192.168.1.20", "10.0.0.7"])
            env.startServer()
            const item = createTemporaryObject(card, root)
            tryCompare(item.model.localIps, "length", 2)
            const qr = H.findNamed(item, "qrButton")
            tryCompare(qr, "visible", true)
            mouseClick(qr)
            const dialog = item.qrCodeDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Adresses du serveur")
            verify(H.findText(dialog, "Scanner le QR code") !== null)
            verify(H.findText(dialog, "Adresses disponibles :") !== null)
            verify(H.findText(dialog, "192.168.1.20") !== null)
            verify(H.findText(dialog, "10.0.0.7") !== null)
            const code = H.findNamed(dialog.contentItem, "qrCode")
            compare(code.width, 100)
            compare(code.height, 100)
            compare(code.text, '{"ips":["192.168.1.20","10.0.0.7"],"port":' + JSON.parse(code.text).port + '}')
            mouseClick(H.findText(dialog, "Fermer"))
            tryCompare(dialog, "visible", false)
        }
    }
}
