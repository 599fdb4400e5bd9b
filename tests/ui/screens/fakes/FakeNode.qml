pragma Singleton
import QtQuick

// The node controller as the screens see it, driven by the tests.
QtObject {
    property bool isActive: false
    property var userDataEntity: null
    property real internetSpeed: 0
    property int internetPing: 0
    property var rewardHistories: []
    property string snackbarMessage: ""
    property var activeCalls: []
    property int dataLoads: 0
    property int viewSwitchOffs: 0

    signal stateChanged

    function publish(values) {
        snackbarMessage = "";
        for (const key in values)
            this[key] = values[key];
        stateChanged();
    }

    function reset() {
        isActive = false;
        userDataEntity = null;
        internetSpeed = 0;
        internetPing = 0;
        rewardHistories = [];
        snackbarMessage = "";
        activeCalls = [];
        dataLoads = 0;
        viewSwitchOffs = 0;
    }

    function setActiveFromView(active) {
        activeCalls = activeCalls.concat([active]);
    }

    function switchOffWithView() {
        viewSwitchOffs += 1;
    }

    function getData() {
        dataLoads += 1;
    }
}
