import QtQuick
import QtQuick.Dialogs
import Quorvel

// Opens the system's folder picker (with its default title) for the FolderPickerController's requests and
// gives it the chosen folder, or tells it that the user cancelled.
Item {
    id: host

    property FolderPickerController controller
    readonly property alias dialog: dialog
    property int _requestId: 0

    Connections {
        target: host.controller
        function onPickRequested(requestId) {
            if (dialog.visible)
                host.controller.cancel(host._requestId)
            host._requestId = requestId
            dialog.open()
        }
    }

    FolderDialog {
        id: dialog
        onAccepted: host.controller.complete(host._requestId, selectedFolder)
        onRejected: host.controller.cancel(host._requestId)
    }
}
