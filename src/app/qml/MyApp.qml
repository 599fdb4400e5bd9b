import QtQuick
import QtQuick.Controls.Basic
import Norvane
import Norvane.Services

// The root view: application settings, the navigation stack and the overlay host.
ApplicationWindow {
    id: root

    title: "norvanenetwork"
    x: 10
    y: 10
    width: 1280
    height: 720
    visible: true
    color: "#ffffff"
    font.family: "Urbanist"

    StackView {
        id: navigator

        anchors.fill: parent
        initialItem: AppPage {}
    }

    // Returning to the root page after a logout closes every page above it.
    Connections {
        target: Session

        function onStateChanged() {
            if (Session.appAction === States.successLogout)
                navigator.pop(null)
        }
    }

    LoadingOverlayView {
        anchors.fill: parent
        z: 1000
    }
}
