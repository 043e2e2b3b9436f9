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
            const titles = ["Dossier source", "Démarrer au lancement", "Mises à jour", "Logs"]
            return titles.map((title) => H.findAll(page, (x) => x.title === title && x.icon !== undefined)[0])
        }

        function test_theAppBarAndTheCardsWithTheirTexts() {
            push(emptyPage)  // where the back button returns
            const page = push(settingsPage)
            verify(H.findText(page, "Paramètres") !== null)
            for (const text of ["Dossier source", "Définissez le dossier où seront stockées les photos",
                                "Sélectionner un dossier", "Démarrer au lancement",
                                "Lancer automatiquement l'application au démarrage de Windows.",
                                "Activer le démarrage automatique", "Mises à jour",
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
            const [folderCard, launchCard, updatesCard, logsCard] = cards(page)
            tryCompare(page.layoutModel, "columnCount", 1)
            tryVerify(() => launchCard.y > folderCard.y && updatesCard.y > launchCard.y && logsCard.y > updatesCard.y)
            for (const card of [launchCard, updatesCard, logsCard])
                compare(card.x, folderCard.x)
            root.width = 1000
            tryCompare(page.layoutModel, "columnCount", 2)
            // Row by row: the source folder and launch at login, then the updates and the logs.
            tryCompare(launchCard, "y", folderCard.y)
            tryCompare(logsCard, "y", updatesCard.y)
            verify(updatesCard.y > folderCard.y)
            compare(updatesCard.x, folderCard.x)
            verify(launchCard.x > folderCard.x)
            compare(logsCard.x, launchCard.x)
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
            root.height = 800  // every card in sight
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
    }
}
