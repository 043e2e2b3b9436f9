import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A button with an icon before its label, in the label's own case: raised in the primary colour (or the
// `tone` given), or, with `outlined`, flat with a border. With `busy`, a small spinning indicator takes the
// icon's place.
Button {
    id: button

    property string glyph: ""
    property bool outlined: false
    property bool busy: false
    property color tone: AppTheme.primary
    // Disabled raised buttons are grey: their label turns dark to stay readable.
    readonly property color foreground: outlined ? tone : (enabled ? AppTheme.primaryText : AppTheme.secondaryText)

    font.capitalization: Font.MixedCase
    highlighted: !outlined
    flat: outlined
    Material.accent: tone
    leftPadding: 16
    rightPadding: 20

    contentItem: RowLayout {
        spacing: 8
        BusyIndicator {
            visible: button.busy
            running: button.busy
            Material.accent: button.enabled ? button.foreground : AppTheme.outline
            implicitWidth: 18
            implicitHeight: 18
            padding: 0
        }
        MaterialIcon {
            visible: button.glyph !== "" && !button.busy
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
