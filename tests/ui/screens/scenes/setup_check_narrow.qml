import Norvane.Services

Scene {
    width: 420
    height: 1400
    onPrepare: {
        Doctor.lines = sample.doctorLines();
        root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/profile/ProfilePage.qml"));
    }
}
