import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The patient folder renaming card: its button (disabled with a spinning indicator while the folders are
// renamed), and why the last run could do nothing, in a box.
SettingsCard {
    id: card

    property AppServices services
    readonly property alias model: model

    icon: Icons.driveFileRenameOutline
    title: "Renommer les dossiers patients"
    description: "Renomme tous les dossiers patients pour inclure le nom du patient"

    MigratePatientFoldersCardModel {
        id: model
        services: card.services
    }

    ErrorBox {
        objectName: "migrationErrorBox"
        visible: model.errorMessage !== ""
        text: model.errorMessage
    }

    ActionButton {
        objectName: "migrateButton"
        enabled: !model.migrating
        busy: model.migrating
        glyph: Icons.driveFileRenameOutline
        text: model.migrating ? "Migration en cours..." : "Renommer tous les dossiers"
        onClicked: model.startMigration()
    }
}
