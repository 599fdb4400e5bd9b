import QtQml
import Norvane.Services

// What the home screens read of the node controller's state, with the values they
// show while a field is not there: no account data reads as 0 amounts, no history as
// an empty list. `source` is the node controller (Node), `uptimeSource` the tracker of
// how long the node has been on (Uptime).
QtObject {
    id: state

    property QtObject source: Node
    property QtObject uptimeSource: Uptime

    readonly property bool isActive: !!source && !!source.isActive
    readonly property bool waitingForNetwork: !!source && !!source.waitingForNetwork
    readonly property var userDataEntity: source && source.userDataEntity ? source.userDataEntity : null
    readonly property real balance: userDataEntity ? Number(userDataEntity.balance) || 0 : 0
    readonly property real todaysEarnings: userDataEntity ? Number(userDataEntity.todaysEarnings) || 0 : 0
    readonly property real internetSpeed: source && source.internetSpeed !== undefined ? source.internetSpeed : 0
    readonly property int internetPing: source && source.internetPing !== undefined ? source.internetPing : 0
    readonly property var rewardHistories: source && source.rewardHistories ? source.rewardHistories : []
    readonly property int uptimeSinceOnSeconds: uptimeSource ? uptimeSource.sinceSwitchedOnSeconds : 0
    readonly property int uptimeTodaySeconds: uptimeSource ? uptimeSource.todaySeconds : 0
    readonly property string snackbarMessage: source && source.snackbarMessage ? source.snackbarMessage : ""

    // HomeCubit.setActive: switches the node on or off.
    function setActive(active) {
        if (source && typeof source.setActiveFromView === "function")
            source.setActiveFromView(active);
    }

    // HomeCubit.switchOffWithView: the node goes off with the home screen, which is not the
    // user switching it off.
    function switchOffWithView() {
        if (source && typeof source.switchOffWithView === "function")
            source.switchOffWithView();
    }

    // The home page's first data load: account data, network quality, wallet.
    function getData() {
        if (source && typeof source.getData === "function")
            source.getData();
    }
}
