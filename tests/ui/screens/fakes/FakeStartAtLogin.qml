pragma Singleton
import QtQuick

// The start entry at sign-in as the screens see it, kept in memory.
QtObject {
    property bool enabled: false
    property string error: ""
}
