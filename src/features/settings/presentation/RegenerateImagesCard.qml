import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvel

// The regenerate images card: the two start buttons, then, during a run, its progress and "Annuler"; the
// last run's error in a box.
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model
    readonly property alias confirmation: confirmation

    icon: Icons.image
    title: "Régénération des images"
    description: "Régénère les miniatures et/ou previews pour toutes les images"

    RegenerateImagesCardModel {
        id: model
        services: card.services
        onConfirmationRequested: (title, message, checkBoxText) => confirmation.show(title, message, checkBoxText)
    }

    RegenerationConfirmationDialog {
        id: confirmation
        parent: Overlay.overlay
        onFinished: (confirmed, missingOnly) => model.completeConfirmation(confirmed, missingOnly)
    }

    ColumnLayout {
        visible: model.running && model.hasProgress
        spacing: 8
        Layout.fillWidth: true
        Label {
            objectName: "progressText"
            text: model.progressText
            color: AppTheme.text
            Layout.fillWidth: true
        }
        ProgressBar {
            objectName: "progressBar"
            value: model.progressValue
            Material.accent: AppTheme.primary
            Layout.fillWidth: true
        }
    }

    ErrorBox {
        objectName: "regenerationErrorBox"
        visible: model.errorText !== ""
        text: model.errorText
    }

    Flow {
        visible: !model.running
        spacing: 8
        Layout.fillWidth: true
        ActionButton {
            objectName: "thumbnailsButton"
            glyph: Icons.image
            text: "Régénérer les miniatures"
            onClicked: model.startRegeneration(RegenerateImagesCardModel.Thumbnail)
        }
        ActionButton {
            objectName: "previewsButton"
            glyph: Icons.highQuality
            text: "Régénérer les previews"
            onClicked: model.startRegeneration(RegenerateImagesCardModel.Preview)
        }
    }

    ActionButton {
        objectName: "cancelButton"
        visible: model.running
        glyph: Icons.cancel
        tone: AppTheme.error
        text: "Annuler"
        onClicked: model.cancelRegeneration()
    }
}
