import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quorvel

// MainApp: the window's root. The light Material theme in the application's colours, the home page at the
// bottom of the navigation stack, and, over every page, the snack bars, the shared dialogs and the folder
// picker. Hidden until the start-up has configured the window (title, size, position) and shows it.
ApplicationWindow {
    id: window

    required property AppServices services
    readonly property alias stack: stack
    readonly property alias snackBars: snackBars
    readonly property alias dialogs: dialogs
    readonly property alias folderPicker: folderPicker

    title: "Quorvel Serveur"
    width: 640
    height: 360
    minimumWidth: 640
    minimumHeight: 360
    visible: false
    color: AppTheme.background

    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.accent
    font.capitalization: Font.MixedCase

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: HomePage {
            services: window.services
        }
    }

    SnackBarHost {
        id: snackBars
        anchors.fill: parent
        z: 10
        controller: window.services.snackBars
    }

    CommonDialogs {
        id: dialogs
        controller: window.services.dialogs
    }

    FolderPickerHost {
        id: folderPicker
        controller: window.services.folderPicker
    }
}
