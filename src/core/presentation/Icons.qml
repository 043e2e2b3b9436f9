pragma Singleton
import QtQuick

// Glyphs of the Material Icons font (codepoints), by the icon's name.
QtObject {
    readonly property string fontFamily: "Material Icons"

    readonly property string arrowBack: "\ue5c4"
    readonly property string bugReport: "\ue868"
    readonly property string cancel: "\ue5c9"
    readonly property string close: "\ue5cd"
    readonly property string cloudDone: "\ue2bf"
    readonly property string cloudOff: "\ue2c1"
    readonly property string cloudSync: "\ueb5a"
    readonly property string contentCopy: "\ue14d"
    readonly property string description: "\ue873"
    readonly property string driveFileRenameOutline: "\ue9a2"
    readonly property string folder: "\ue2c7"
    readonly property string folderOff: "\ueb83"
    readonly property string folderOpen: "\ue2c8"
    readonly property string highQuality: "\ue024"
    readonly property string image: "\ue3f4"
    readonly property string moreVert: "\ue5d4"
    readonly property string playArrow: "\ue037"
    readonly property string powerSettingsNew: "\ue8ac"
    readonly property string qrCode: "\uef6b"
    readonly property string refresh: "\ue5d5"
    readonly property string settings: "\ue8b8"
    readonly property string stop: "\ue047"
    readonly property string systemUpdate: "\ue62a"
}
