pragma Singleton
import QtQuick

// The setup check as the screens see it: records what was asked for.
QtObject {
    property bool running: false
    property bool saving: false
    property var lines: []
    property var results: []
    property string summary: ""
    property string message: ""
    property int checks: 0
    property var savedTo: null

    function check() {
        checks += 1;
        running = true;
    }

    function saveDiagnostics(file) {
        savedTo = file;
        saving = true;
    }

    function reset() {
        running = false;
        saving = false;
        lines = [];
        results = [];
        summary = "";
        message = "";
        checks = 0;
        savedTo = null;
    }
}
