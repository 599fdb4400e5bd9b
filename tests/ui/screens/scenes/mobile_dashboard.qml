Scene {
    width: 420
    height: 1260
    onPrepare: root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/home/MobileDashboardView.qml"))
}
