import QtQuick
import Norvane.TestSupport

Scene {
    width: 420
    height: 860
    Component.onCompleted: {
        TestSupport.clearLogs();
        TestSupport.writeRecord({
            message: "Failed to Get Reward History Canister call rejected: canister not found",
            timestamp: "2025-03-07T10:00:00.125",
            trace: "#0 getRewardHistory"
        });
        TestSupport.writeRecord({
            message: "Error in setActive: connection refused",
            timestamp: "2025-03-07T10:02:11.042",
            trace: "#0 setActive"
        });
        TestSupport.writeRecord({
            message: "Failed to Get Internet Ping Host unreachable",
            timestamp: "2025-03-07T10:05:42.918"
        });
    }
    onPrepare: {
        root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/profile/ProfilePage.qml"));
        opener.start();
    }

    Timer {
        id: opener

        interval: 300
        onTriggered: {
            find(root.navigator.currentItem, "appVersion").sheet.open();
        }
    }
}
