import QtQuick
import Norvane.TestSupport

Scene {
    width: 1280
    height: 800
    Component.onCompleted: {
        TestSupport.clearLogs();
        TestSupport.writeRecord({
            message: "Failed to Get Reward History Canister call rejected: canister not found",
            timestamp: "2025-03-07T10:00:00.125",
            trace: "#0 getRewardHistory"
        });
        TestSupport.writeRecord({
            message: "Error in setActive: connection refused",
            timestamp: "2025-03-07T10:02:11.042"
        });
    }
    onPrepare: {
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[4]);
        opener.start();
    }

    Timer {
        id: opener

        interval: 300
        onTriggered: {
            const form = root.navigator.currentItem.content.view.form;
            find(form, "errorLogButton").tap();
        }
    }
}
