import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A round icon button with a tooltip.
ToolButton {
    id: button

    property string glyph: ""
    property string toolTip: ""
    property color iconColor: AppTheme.secondaryText

    contentItem: MaterialIcon {
        icon: button.glyph
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
    }

    ToolTip.visible: hovered && toolTip !== ""
    ToolTip.text: toolTip
    ToolTip.delay: 500
}
