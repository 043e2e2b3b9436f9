import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The home page: the app bar with its menu, the version bar, and as body the no-source-folder view or,
// once a source folder is stored, the server status card. Coming back from the settings page (opened by
// the menu or by the no-folder view) reads the stored path again, so a folder chosen or cleared there
// shows at once.
Page {
    id: page

    property AppServices services
    readonly property alias model: model
    property bool _settingsOpen: false

    function navigateToSettings() {
        _settingsOpen = true
        StackView.view.push(settingsPage, { services: page.services })
    }

    StackView.onActivated: {
        if (_settingsOpen) {
            _settingsOpen = false
            model.loadSourceFolder()
        }
    }

    background: Rectangle { color: AppTheme.background }

    HomePageModel {
        id: model
        services: page.services
    }

    header: HomeAppBar {
        onSettingsRequested: page.navigateToSettings()
    }

    footer: InfoBottomBar {
        versionText: page.services ? page.services.versionText : ""
    }

    Loader {
        anchors.fill: parent
        sourceComponent: model.hasSourceFolder ? statusView : noFolderView
    }

    Component {
        id: noFolderView
        NoSourceFolderWidget {
            onOpenSettings: page.navigateToSettings()
        }
    }

    Component {
        id: statusView
        ScrollView {
            id: scroll
            contentWidth: availableWidth
            // Scrolled with the wheel and the scroll bar; a press on a button is never taken for a drag.
            Component.onCompleted: contentItem.interactive = false
            ColumnLayout {
                width: scroll.availableWidth
                ApiServerStatusCard {
                    services: page.services
                    Layout.fillWidth: true
                    Layout.margins: 16
                }
            }
        }
    }

    Component {
        id: settingsPage
        SettingsPage {}
    }
}
