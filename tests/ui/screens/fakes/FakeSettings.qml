pragma Singleton
import QtQuick

// The profile settings as the screens see them, kept in memory.
QtObject {
    property bool resumeNodeAfterRestart: true
    property bool keepRunningInTray: false
}
