import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvel

// The look that the settings cards share: a header (an icon in the primary colour, a bold title over a
// one-line description) above the card's own controls (the card's children).
Pane {
    id: card

    property string icon: ""
    property string title: ""
    property string description: ""
    default property alias content: body.data

    padding: 16
    background: Rectangle {
        color: AppTheme.surface
        radius: 12
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 16

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            MaterialIcon {
                icon: card.icon
                size: 28
                color: AppTheme.primary
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: card.title
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppTheme.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    text: card.description
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }

        ColumnLayout {
            id: body
            spacing: 12
            Layout.fillWidth: true
        }
    }
}
