pragma Singleton
import QtQuick

// How long the node has been on, as the screens see it, set by the tests.
QtObject {
    property int sinceSwitchedOnSeconds: 0
    property int todaySeconds: 0
}
