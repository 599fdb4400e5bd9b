import QtQuick
import Norvane

// A pill-shaped text button. Its width is whatever its parent gives it (fill the
// width in layouts); a tap anywhere on it emits tap().
Rectangle {
    id: button

    required property string text
    required property real fontSize
    required property color textColor
    required property color backgroundColor
    required property color borderColor

    signal tap

    implicitHeight: 52
    radius: Math.min(50, height / 2)
    color: backgroundColor
    border.width: 1
    border.color: borderColor

    StyledText {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * parent.radius)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: button.text
        textStyle: TextStyles.urbanistSemiBold(button.fontSize, button.textColor)
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tap()
    }
}
