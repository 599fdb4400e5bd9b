import QtQuick
import QtQuick.Controls.Basic
import Norvane
import Norvane.Services

// The root view: the navigation stack with the root page, and the loading overlay
// above every page (notices are placed above it by their presenter).
Item {
    id: rootView

    readonly property alias navigator: navigator

    StackView {
        id: navigator

        anchors.fill: parent
        initialItem: AppPage {}
        Component.onCompleted: Navigation.stack = navigator
    }

    // Returning to the root page after a logout closes every page above it.
    Connections {
        target: Session

        function onStateChanged() {
            if (Session.appAction === States.AppAction.successLogout)
                navigator.pop(null);
        }
    }

    // The activity history could not be read and was started afresh.
    Connections {
        target: Activity

        function onNoticeChanged() {
            rootView.showActivityNotice();
        }
    }

    function showActivityNotice() {
        if (Activity.notice)
            DefaultSnackBar.showToastMsg(rootView, Activity.notice);
    }

    Component.onCompleted: showActivityNotice()

    // Above the pages, below the overlay: a newer version waits for a restart.
    UpdateBanner {
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        z: 900
    }

    LoadingOverlayView {
        anchors.fill: parent
        z: 1000
    }
}
