import QtQuick
import QtQuick.Controls
import QtTest
import Quorvel
import "helpers.js" as H

// The home page over fakes: its two views, its version bar, and the reading of the stored path again on
// return from the settings page, however it was opened.
Item {
    id: root
    width: 640
    height: 360

    StackView {
        id: stack
        anchors.fill: parent
    }

    Component {
        id: homePage
        HomePage { services: env.services }
    }

    TestCase {
        name: "HomePage"
        when: windowShown

        function push(component) {
            const page = stack.push(component)
            tryCompare(stack, "busy", false)
            return page
        }

        function cleanup() {
            stack.clear()
            env.clearSourceFolder()
        }

        function test_withoutAFolderTheNoFolderViewAndItsButton() {
            const page = push(homePage)
            tryVerify(() => H.findText(page, "Aucun dossier source défini") !== null)
            verify(H.findText(page, "Vous devez définir le dossier où seront stockées les photos avant de pouvoir continuer.") !== null)
            const button = H.findText(page, "Ouvrir les paramètres")
            verify(button !== null)
            verify(button.enabled)
            compare(H.findText(page, "Serveur API"), null)
            verify(H.findText(page, "1.4.0+27") !== null)
        }

        function test_aStoredPathShowsTheStatusCard() {
            for (const path of ["/srv/photos", ""]) {
                env.setSourceFolder(path)
                const page = push(homePage)
                tryVerify(() => H.findText(page, "Serveur API") !== null, 5000, "path '" + path + "'")
                verify(H.findText(page, "Serveur arrêté") !== null)
                compare(H.findText(page, "Aucun dossier source défini"), null)
                verify(H.findText(page, "1.4.0+27") !== null)
                stack.clear()
            }
        }

        function test_theViewFollowsTheSettingsPageOpenedByTheButton() {
            const page = push(homePage)
            tryVerify(() => H.findText(page, "Ouvrir les paramètres") !== null)
            mouseClick(H.findText(page, "Ouvrir les paramètres"))
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            tryVerify(() => H.findText(stack.currentItem, "Paramètres") !== null)
            env.setSourceFolder("/srv/photos")
            stack.pop()
            tryCompare(stack, "busy", false)
            tryVerify(() => H.findText(page, "Serveur API") !== null)

            page.navigateToSettings()
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            env.clearSourceFolder()
            stack.pop()
            tryCompare(stack, "busy", false)
            tryVerify(() => H.findText(page, "Aucun dossier source défini") !== null)
        }

        // The button's tooltip would cover the menu's "Paramètres" entry: it goes away with the menu, however
        // the menu was opened.
        function test_theMenuButtonsTooltipNeverCoversItsMenu() {
            const page = push(homePage)
            tryVerify(() => H.findText(page, "Aucun dossier source défini") !== null)
            const menuButton = H.findAll(page, (x) => x.toolTip === "Menu")[0]
            menuButton.hoverEnabled = true  // the offscreen platform has no hover of its own
            const tip = ToolTip.toolTip
            const menuTipShown = () => tip.visible && tip.text === "Menu"
            for (const openBy of ["keyboard", "click"]) {
                mouseMove(menuButton, menuButton.width / 2, menuButton.height / 2)
                if (openBy === "keyboard") {
                    tryVerify(menuTipShown, 3000, "hovered")
                    menuButton.menu.open()
                } else {
                    mouseClick(menuButton)
                }
                tryCompare(menuButton.menu, "opened", true)
                wait(700)  // longer than the tooltip's delay
                verify(!menuTipShown(), openBy)
                menuButton.menu.close()
                tryCompare(menuButton.menu, "visible", false)
                mouseMove(page, 1, page.height - 1)
            }
        }

        function test_theMenuOpensTheSettingsPageAndTheViewFollowsOnReturn() {
            const page = push(homePage)
            tryVerify(() => H.findText(page, "Aucun dossier source défini") !== null)
            const menuButton = H.findAll(page, (x) => x.toolTip === "Menu")[0]
            verify(menuButton !== undefined)
            mouseClick(menuButton)
            const menu = menuButton.menu
            tryCompare(menu, "opened", true)
            const entry = menu.itemAt(0)
            compare(entry.text, "Paramètres")
            mouseClick(entry)
            tryCompare(stack, "depth", 2)
            tryCompare(stack, "busy", false)
            env.setSourceFolder("/srv/photos")
            stack.pop()
            tryCompare(stack, "busy", false)
            tryVerify(() => H.findText(page, "Serveur API") !== null)
        }
    }
}
