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
            env.clearUpdateChannel()
            env.setLaunchAtLoginEnabled(false)
        }

        function push(component) {
            const page = stack.push(component)
            tryCompare(stack, "busy", false)
            return page
        }

        // The cards in the page's order.
        function cards(page) {
            const titles = ["Dossier source", "Démarrer au lancement", "Régénération des images",
                            "Renommer les dossiers patients", "Mises à jour", "Logs"]
            return titles.map((title) => H.findAll(page, (x) => x.title === title && x.icon !== undefined)[0])
        }

        function test_theAppBarAndTheCardsWithTheirTexts() {
            push(emptyPage)  // where the back button returns
            const page = push(settingsPage)
            verify(H.findText(page, "Paramètres") !== null)
            for (const text of ["Dossier source", "Définissez le dossier où seront stockées les photos",
                                "Sélectionner un dossier", "Démarrer au lancement",
                                "Lancer automatiquement l'application au démarrage de Windows.",
                                "Activer le démarrage automatique", "Régénération des images",
                                "Régénère les miniatures et/ou previews pour toutes les images",
                                "Régénérer les miniatures", "Régénérer les previews",
                                "Renommer les dossiers patients",
                                "Renomme tous les dossiers patients pour inclure le nom du patient",
                                "Renommer tous les dossiers", "Mises à jour",
                                "Vérifiez si une mise à jour est disponible pour rester à jour.",
                                "Canal de mise à jour", "Stable", "Vérifier les mises à jour", "Logs",
                                "Ouvrir le dossier des logs ou le dernier fichier de log.",
                                "Ouvrir dossier logs", "Ouvrir dernier log"])
                tryVerify(() => H.findText(page, text) !== null, 5000, text)
            mouseClick(H.findNamed(page, "backButton"))
            tryCompare(stack, "depth", 1)
        }

        function test_oneColumnUpToNineHundredPixelsThenTwo() {
            const page = push(settingsPage)
            const [folderCard, launchCard, regenerateCard, migrateCard, updatesCard, logsCard] = cards(page)
            tryCompare(page.layoutModel, "columnCount", 1)
            tryVerify(() => launchCard.y > folderCard.y && regenerateCard.y > launchCard.y
                      && migrateCard.y > regenerateCard.y && updatesCard.y > migrateCard.y && logsCard.y > updatesCard.y)
            for (const card of [launchCard, regenerateCard, migrateCard, updatesCard, logsCard])
                compare(card.x, folderCard.x)
            root.width = 1000
            tryCompare(page.layoutModel, "columnCount", 2)
            // Row by row: the source folder and launch at login, the two maintenance cards, then the updates
            // and the logs.
            tryCompare(launchCard, "y", folderCard.y)
            tryCompare(migrateCard, "y", regenerateCard.y)
            tryCompare(logsCard, "y", updatesCard.y)
            verify(regenerateCard.y > folderCard.y && updatesCard.y > regenerateCard.y)
            for (const card of [regenerateCard, updatesCard])
                compare(card.x, folderCard.x)
            verify(launchCard.x > folderCard.x)
            for (const card of [migrateCard, logsCard])
                compare(card.x, launchCard.x)
            fuzzyCompare(logsCard.width, folderCard.width, 0.5)
        }

        function test_switchingLaunchAtLogin() {
            root.height = 800  // every card in sight
            env.setLaunchAtLoginEnabled(true)
            const page = push(settingsPage)
            const launchSwitch = H.findNamed(page, "launchSwitch")
            tryCompare(launchSwitch, "enabled", true)
            compare(launchSwitch.checked, true)

            waitForRendering(page)
            mouseClick(launchSwitch)
            tryVerify(() => !env.launchAtLoginEnabled())
            tryVerify(() => env.lastSnackBarText() ===
                      "L'application ne se lancera plus au démarrage de votre ordinateur.")
            tryCompare(launchSwitch, "enabled", true)
            compare(launchSwitch.checked, false)

            mouseClick(launchSwitch)
            tryVerify(() => env.launchAtLoginEnabled())
            tryVerify(() => env.lastSnackBarText() === "L'application se lancera au démarrage de votre ordinateur.")
            tryCompare(launchSwitch, "checked", true)
        }

        function test_choosingTheUpdateChannelAndChecking() {
            root.width = 1000  // every card in sight, in two columns
            root.height = 800
            const page = push(settingsPage)
            const channelBox = H.findNamed(page, "channelBox")
            tryCompare(channelBox, "currentText", "Stable")

            waitForRendering(page)
            mouseClick(channelBox)
            tryCompare(channelBox.popup, "opened", true)
            const beta = H.findAll(channelBox.popup.contentItem, (x) => x.text === "Beta" && x.visible)[0]
            waitForRendering(channelBox.popup.contentItem)
            mouseClick(beta)
            tryVerify(() => env.storedUpdateChannel() === "beta")
            tryCompare(channelBox, "currentText", "Beta")
            compare(env.foregroundUpdateChecks(), 0)  // a change checks nothing

            tryCompare(channelBox.popup, "visible", false)
            mouseClick(H.findNamed(page, "checkUpdatesButton"))
            tryVerify(() => env.foregroundUpdateChecks() === 1)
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
