import QtQuick

Scene {
    width: 420
    height: 860
    onPrepare: {
        root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/activity/ActivityPage.qml"));
        opener.start();
    }

    Timer {
        id: opener

        interval: 300
        onTriggered: find(root.navigator.currentItem, "exportButton").tap()
    }
}
