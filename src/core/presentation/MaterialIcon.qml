import QtQuick

// One glyph of the Material Icons font, in a square of its size: `icon: Icons.folder`.
Item {
    id: root

    property alias icon: glyph.text
    property alias color: glyph.color
    property int size: 24

    implicitWidth: size
    implicitHeight: size

    Text {
        id: glyph
        anchors.centerIn: parent
        font.family: Icons.fontFamily
        font.pixelSize: root.size
        textFormat: Text.PlainText
        renderType: Text.QtRendering
    }
}
