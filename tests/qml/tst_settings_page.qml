import QtQuick
import QtQuick.Controls
import QtTest
import Quorvel
import "helpers.js" as H

// The settings page: its app bar and back button, its cards in order, one column up to 900 pixels of body
// and two above; the source folder card's flows through the window's own dialog host.
Item {
    id: root
    width: 640
    height: 360

    StackView {
        id: stack
        anchors.fill: parent
    }

    CommonDialogs {
        id: dialogs
        controller: env.services.dialogs
    }

    Component {
        id: emptyPage
        Item {}
    }

    Component {
        id: settingsPage
        SettingsPage { services: env.services }
    }

    Connections {
        target: env.services.folderPicker
        // The user picks a folder as soon as the picker opens.
        function onPickRequested(requestId) {
            env.services.folderPicker.complete(requestId, "file:///srv/Photos/Cabinet")
        }
    }

    TestCase {
        name: "SettingsPage"
        when: windowShown

        function cleanup() {
            stack.clear()
            root.width = 640
            env.clearSourceFolder()
        }

        function push(component) {
            const page = stack.push(component)
            tryCompare(stack, "busy", false)
            return page
        }

        function cards(page) {
            return H.findAll(page, (x) => x.title === "Dossier source" || x.title === "Logs")
        }

        function test_theAppBarAndTheCardsWithTheirTexts() {
            push(emptyPage)  // where the back button returns
            const page = push(settingsPage)
            verify(H.findText(page, "Paramètres") !== null)
            for (const text of ["Dossier source", "Définissez le dossier où seront stockées les photos",
                                "Sélectionner un dossier", "Logs",
                                "Ouvrir le dossier des logs ou le dernier fichier de log.",
                                "Ouvrir dossier logs", "Ouvrir dernier log"])
                tryVerify(() => H.findText(page, text) !== null, 5000, text)
            mouseClick(H.findNamed(page, "backButton"))
            tryCompare(stack, "depth", 1)
        }

        function test_oneColumnUpToNineHundredPixelsThenTwo() {
            const page = push(settingsPage)
            const [folderCard, logsCard] = cards(page)
            tryCompare(page.layoutModel, "columnCount", 1)
            tryVerify(() => logsCard.y > folderCard.y)
            compare(logsCard.x, folderCard.x)
            root.width = 1000
            tryCompare(page.layoutModel, "columnCount", 2)
            tryCompare(logsCard, "y", folderCard.y)
            verify(logsCard.x > folderCard.x)
            fuzzyCompare(logsCard.width, folderCard.width, 0.5)
        }

        function test_choosingCopyingAndClearingTheSourceFolder() {
            const page = push(settingsPage)
            const select = H.findNamed(page, "selectButton")
            tryCompare(select, "text", "Sélectionner un dossier")
            verify(!H.findNamed(page, "pathBox").visible)

            waitForRendering(page)
            mouseClick(select)
            tryCompare(select, "text", "Changer de dossier")
            compare(env.storedSourceFolder(), "/srv/Photos/Cabinet")
            compare(env.lastSnackBarText(), "Dossier source défini : Cabinet")
            verify(H.findNamed(page, "pathBox").visible)
            compare(H.findNamed(page, "pathText").text, "/srv/Photos/Cabinet")

            waitForRendering(page)  // the path box has just appeared: click where its button is now
            mouseClick(H.findNamed(page, "copyButton"))
            tryVerify(() => env.clipboardText() === "/srv/Photos/Cabinet")
            tryVerify(() => env.lastSnackBarText() === "Chemin copié dans le presse-papier")

            // "Annuler" keeps the folder; "Supprimer" forgets it.
            mouseClick(H.findNamed(page, "clearButton"))
            tryCompare(dialogs.confirmation, "opened", true)
            compare(dialogs.confirmation.title, "Supprimer le dossier source")
            mouseClick(H.findText(dialogs.confirmation, "Annuler"))
            tryCompare(dialogs.confirmation, "visible", false)
            wait(50)
            compare(env.storedSourceFolder(), "/srv/Photos/Cabinet")

            mouseClick(H.findNamed(page, "clearButton"))
            tryCompare(dialogs.confirmation, "opened", true)
            mouseClick(H.findText(dialogs.confirmation, "Supprimer"))
            tryCompare(select, "text", "Sélectionner un dossier")
            compare(env.storedSourceFolder(), undefined)
            compare(env.lastSnackBarText(), "Dossier source supprimé")
        }
    }
}
