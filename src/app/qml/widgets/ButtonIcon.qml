import QtQuick
import Norvane

// An icon (20 × 20 at most, inside the padding) on a rounded tile; tap() on a tap.
Rectangle {
    id: tile

    required property string icon
    required property color backgroundColor
    property var iconColor
    property real padding: 0

    signal tap

    radius: Math.min(48, width / 2, height / 2)
    color: backgroundColor

    DefaultImage {
        anchors.centerIn: parent
        width: Math.max(0, Math.min(20, tile.width - 2 * tile.padding))
        height: Math.max(0, Math.min(20, tile.height - 2 * tile.padding))
        path: tile.icon
        color: tile.iconColor
    }

    MouseArea {
        anchors.fill: parent
        onClicked: tile.tap()
    }
}
