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
            root.height = 360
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
                                "Sélectionner un dossier", "Régénération des images",
                                "Régénère les miniatures et/ou previews pour toutes les images",
                                "Régénérer les miniatures", "Régénérer les previews",
                                "Renommer les dossiers patients",
                                "Renomme tous les dossiers patients pour inclure le nom du patient",
                                "Renommer tous les dossiers", "Logs",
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
            // Row by row: the second card beside the first.
            const secondCard = H.findAll(page, (x) => x.title === "Régénération des images")[0]
            tryCompare(secondCard, "y", folderCard.y)
            verify(secondCard.x > folderCard.x)
            fuzzyCompare(secondCard.width, folderCard.width, 0.5)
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

        function test_regeneratingTheMissingThumbnailsThroughTheDialog() {
            root.width = 1000  // every card in sight
            root.height = 800
            env.setSourceFolderWithPhotos(8, 3)
            const page = push(settingsPage)
            const card = H.findAll(page, (x) => x.title === "Régénération des images")[0]
            waitForRendering(page)
            mouseClick(H.findNamed(page, "thumbnailsButton"))
            tryCompare(card.confirmation, "opened", true)
            compare(card.confirmation.title, "Régénérer toutes les images")
            compare(card.confirmation.message,
                    "Cette opération va régénérer toutes les miniatures pour 8 images. Cela peut prendre du temps.")
            const checkBox = H.findNamed(card.confirmation, "missingOnlyCheckBox")
            verify(checkBox.visible)
            compare(checkBox.text, "Traiter uniquement les 5 images sans miniatures")
            mouseClick(checkBox)
            mouseClick(H.findText(card.confirmation, "Régénérer"))
            tryVerify(() => env.lastSnackBarText() === "Régénération terminée : 5/5 images", 5000)
            verify(H.findNamed(page, "thumbnailsButton").visible)
            verify(!H.findNamed(page, "cancelButton").visible)
        }

        function test_renamingThePatientFoldersAfterTheConfirmation() {
            root.width = 1000  // every card in sight
            root.height = 800
            env.setSourceFolderWithPhotos(1, 0)
            const page = push(settingsPage)
            waitForRendering(page)
            mouseClick(H.findNamed(page, "migrateButton"))
            tryCompare(dialogs.confirmation, "opened", true)
            compare(dialogs.confirmation.title, "Renommer les dossiers patients")
            mouseClick(H.findText(dialogs.confirmation, "Renommer"))
            tryVerify(() => env.lastSnackBarText() === "Migration terminée : 1 dossier(s) renommé(s)", 5000)
            compare(H.findNamed(page, "migrateButton").text, "Renommer tous les dossiers")
            verify(!H.findNamed(page, "migrationErrorBox").visible)
        }
    }
}
