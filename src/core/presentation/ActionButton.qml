import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A button with an icon before its label, in the label's own case: raised in the primary colour, or, with
// `outlined`, flat with a border.
Button {
    id: button

    property string glyph: ""
    property bool outlined: false
    readonly property color foreground: outlined ? AppTheme.primary : AppTheme.primaryText

    font.capitalization: Font.MixedCase
    highlighted: !outlined
    flat: outlined
    Material.accent: AppTheme.primary
    leftPadding: 16
    rightPadding: 20

    contentItem: RowLayout {
        spacing: 8
        MaterialIcon {
            visible: button.glyph !== ""
            icon: button.glyph
            size: 18
            color: button.foreground
            opacity: button.enabled ? 1 : 0.5
        }
        Label {
            text: button.text
            font: button.font
            color: button.foreground
            opacity: button.enabled ? 1 : 0.5
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }

    // The outline of the outlined variant, over Material's own background (which keeps its ripple).
    Rectangle {
        parent: button.background
        anchors.fill: parent
        visible: button.outlined
        color: "transparent"
        radius: 2
        border.width: 1
        border.color: AppTheme.outline
    }
}
