Scene {
    width: 420
    height: 860
    onPrepare: root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/activity/ActivityPage.qml"))
}
