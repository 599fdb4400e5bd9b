import QtQuick
import QtQuick.Controls.Basic
import Norvane
import Norvane.Services

// The root view: the navigation stack with the root page, and the overlay host above
// every route (the loading overlay; notices come with the shared controls).
Item {
    id: rootView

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
