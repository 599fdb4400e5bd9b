pragma Singleton
import QtQuick

// The tray as the screens see it: whether the desktop has one.
QtObject {
    property bool available: true
}
