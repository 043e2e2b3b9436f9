import QtQuick
import QtQuick.Controls
import QtTest
import Quorvel
import "helpers.js" as H

// The shared dialogs: the confirmation answers true only for its confirm button (a press outside it or
// Escape gives false), the information dialog has one "OK".
Item {
    id: root
    width: 640
    height: 360

    CommonDialogs {
        id: host
        controller: env.services.dialogs
    }

    TestCase {
        name: "CommonDialogs"
        when: windowShown

        function ask() {
            env.askConfirmation("Supprimer le dossier source",
                                "Êtes-vous sûr de vouloir supprimer le dossier source sélectionné ?", "Supprimer")
            tryCompare(host.confirmation, "opened", true)
            return host.confirmation
        }

        function test_theButtonsInOrderWithTheDefaultDismissLabel() {
            const dialog = ask()
            const dismiss = H.findNamed(dialog.footer, "dismissButton")
            const confirm = H.findNamed(dialog.footer, "confirmButton")
            compare(dismiss.text, "Annuler")
            compare(confirm.text, "Supprimer")
            verify(dismiss.x < confirm.x)
            verify(H.findText(dialog, "Êtes-vous sûr de vouloir supprimer le dossier source sélectionné ?") !== null)
            mouseClick(confirm)
            tryVerify(() => env.lastAnswer() === true)
        }

        function test_everyOtherWayOfClosingAnswersFalse() {
            const ways = {
                "dismiss button": (dialog) => mouseClick(H.findNamed(dialog.footer, "dismissButton")),
                "press outside": (dialog) => mouseClick(root, 5, 5),
                "Escape": (dialog) => keyClick(Qt.Key_Escape),
            }
            for (const way in ways) {
                const dialog = ask()
                ways[way](dialog)
                tryCompare(dialog, "visible", false, 5000, way)
                tryVerify(() => env.lastAnswer() === false, 5000, way)
            }
        }

        function test_theInformationDialogHasOneOkButton() {
            host.information.title = "Aucune image trouvée"
            host.information.message = "Aucune image trouvée à régénérer dans le dossier source."
            host.information.open()
            tryCompare(host.information, "opened", true)
            const ok = H.findNamed(host.information.footer, "okButton")
            compare(ok.text, "OK")
            compare(H.findAll(host.information.footer, (x) => x.flat === true).length, 1)
            mouseClick(ok)
            tryCompare(host.information, "visible", false)
        }
    }
}
