import QtQuick
import QtQuick.Controls.Basic
import Norvane

// The main window: title, place and size. Everything inside is the root view.
ApplicationWindow {
    title: "norvanenetwork"
    x: 10
    y: 10
    width: 1280
    height: 720
    visible: true
    color: "#ffffff"

    RootView {
        anchors.fill: parent
    }
}
