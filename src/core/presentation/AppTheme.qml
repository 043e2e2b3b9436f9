pragma Singleton
import QtQuick

// The application's light theme: primary green, orange accent; the primary colour marks confirmations and
// the headers of the settings cards, the error colour failures and the stopped server.
QtObject {
    readonly property color primary: "#2FA836"
    readonly property color primaryText: "#FFFFFF"
    readonly property color accent: "#FF9800"
    readonly property color error: "#BA1A1A"
    readonly property color errorContainer: "#FFDAD6"
    readonly property color errorContainerText: "#410002"
    readonly property color success: "#4CAF50"
    readonly property color background: "#F7FAF3"
    readonly property color surface: "#FFFFFF"
    readonly property color text: "#1A1C19"
    readonly property color secondaryText: "#42493F"
    readonly property color outline: "#72796F"
    readonly property color pathBox: "#EEF0EA"
    readonly property color snackBar: "#2F312D"
    readonly property color snackBarText: "#F0F1EB"
}
