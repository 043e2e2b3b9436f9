import QtQuick

// One glyph of the Material Icons font: `icon: Icons.folder`.
Text {
    property alias icon: glyph.text
    property int size: 24

    id: glyph
    font.family: Icons.fontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
