import QtQuick
import Norvane.Services

Scene {
    width: 420
    height: 860
    onPrepare: {
        Node.isActive = true;
        root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/profile/ProfilePage.qml"));
        opener.start();
    }

    Timer {
        id: opener

        interval: 300
        onTriggered: root.navigator.currentItem.content.logout()
    }
}
