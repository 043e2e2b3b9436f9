import QtQuick
import QtQuick.Controls
import Quorvel

// Shows the confirmation and information dialogs that the models ask the CommonDialogController for, and
// gives it the answer once the dialog has closed. One dialog at a time; a request that comes while one is
// open waits for it.
Item {
    id: host

    property CommonDialogController controller
    readonly property alias confirmation: confirmation
    readonly property alias information: information

    property var _queue: []
    property int _requestId: 0

    function _showNext() {
        if (confirmation.visible || information.visible || _queue.length === 0)
            return
        const request = _queue.shift()
        _requestId = request.id
        if (request.confirmActionText !== undefined) {
            confirmation.title = request.title
            confirmation.message = request.message
            confirmation.confirmActionText = request.confirmActionText
            confirmation.dismissiveActionText = request.dismissiveActionText
            confirmation.open()
        } else {
            information.title = request.title
            information.message = request.message
            information.open()
        }
    }

    Connections {
        target: host.controller
        function onConfirmationRequested(requestId, title, message, confirmActionText, dismissiveActionText) {
            host._queue.push({ id: requestId, title: title, message: message,
                               confirmActionText: confirmActionText,
                               dismissiveActionText: dismissiveActionText })
            host._showNext()
        }
        function onInfoRequested(requestId, title, message) {
            host._queue.push({ id: requestId, title: title, message: message })
            host._showNext()
        }
    }

    ConfirmationDialog {
        id: confirmation
        parent: Overlay.overlay
        onFinished: (confirmed) => {
            host.controller.complete(host._requestId, confirmed)
            Qt.callLater(host._showNext)
        }
    }

    InfoDialog {
        id: information
        parent: Overlay.overlay
        onFinished: {
            host.controller.complete(host._requestId, false)
            Qt.callLater(host._showNext)
        }
    }
}
