pragma Singleton
import QtQuick

// The node's status line as the screens see it, set by the tests; it counts "Try now".
QtObject {
    property string text: "The node is off"
    property bool reconnecting: false
    property int tryNowCalls: 0

    function tryNow() {
        tryNowCalls += 1;
    }
}
