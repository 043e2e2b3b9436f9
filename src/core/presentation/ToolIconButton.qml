import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A round icon button with a tooltip. The tooltip goes away when the button is pressed and stays away until
// the pointer leaves it, and never shows while `popupOpen` (the menu or dialog that the button opened): it
// would cover the popup's first entry.
ToolButton {
    id: button

    property string glyph: ""
    property string toolTip: ""
    property color iconColor: AppTheme.secondaryText
    property bool popupOpen: false
    property bool _pressedSinceHovered: false

    onPressedChanged: if (pressed) _pressedSinceHovered = true
    onHoveredChanged: if (!hovered) _pressedSinceHovered = false

    contentItem: MaterialIcon {
        icon: button.glyph
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.38
    }

    ToolTip.visible: hovered && toolTip !== "" && !popupOpen && !_pressedSinceHovered
    ToolTip.text: toolTip
    ToolTip.delay: 500
}
