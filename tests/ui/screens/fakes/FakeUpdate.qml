pragma Singleton
import QtQuick

// A newer version installed under the running client, as the screens see it.
QtObject {
    property bool pending: false
    property string version: ""
    readonly property string notice: pending
        ? "Norvane Network was updated to " + version + ". Restart to use it." : ""
    property int restarts: 0

    function restartNow() {
        restarts += 1;
    }
}
