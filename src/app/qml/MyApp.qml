import QtQuick
import QtQuick.Controls.Basic
import Norvane

// The main window: its title and logical size. The host program places it and shows it
// once its first frame has been rendered, so it starts hidden. Everything inside is the
// root view.
ApplicationWindow {
    title: "Norvane Network"
    width: 1280
    height: 720
    visible: false
    color: "#ffffff"

    RootView {
        anchors.fill: parent
    }
}
