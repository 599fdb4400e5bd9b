import QtQuick
import Norvane
import Norvane.Services

// The home shell bound to the node controller: starts the first data load, shows each
// new state's notice once, and switches the node off when it is removed.
Rectangle {
    id: page

    property string screenName
    property string thumbnail
    readonly property alias nodeState: nodeState
    readonly property alias view: homeView

    signal logout

    color: "black"

    NodeState {
        id: nodeState
    }

    Connections {
        target: nodeState.source

        function onStateChanged() {
            if (nodeState.snackbarMessage)
                DefaultSnackBar.showToastMsg(page, nodeState.snackbarMessage);
        }
    }

    HomeView {
        id: homeView

        anchors.fill: parent
        screenName: page.screenName
        thumbnail: page.thumbnail
        nodeState: nodeState
        principalId: Session.principalId
        onLogout: logoutConfirmation.ask()
        onActiveChanged: active => nodeState.setActive(active)
    }

    LogoutConfirmation {
        id: logoutConfirmation

        onConfirmed: page.logout()
    }

    Component.onCompleted: nodeState.getData()
    Component.onDestruction: nodeState.switchOffWithView()
}
