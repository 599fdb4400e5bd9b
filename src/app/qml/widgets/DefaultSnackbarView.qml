import QtQuick
import Norvane

// One notice: a black pill with a white border, 100 below the top of the window and
// 24 from its sides, holding at most two lines of the message. It ignores taps.
Rectangle {
    id: notice

    property string message
    property int fadeDuration: 350
    property bool leaving: false

    x: 24
    y: 100
    width: parent ? parent.width - 48 : 0
    height: 56
    radius: height / 2
    color: "black"
    border.width: 1
    border.color: "white"
    opacity: 0

    Behavior on opacity {
        NumberAnimation {
            duration: notice.fadeDuration
            easing.type: Easing.InQuad
        }
    }

    StyledText {
        objectName: "message"
        x: 4 + 16
        width: parent.width - x - 4 - 16
        anchors.verticalCenter: parent.verticalCenter
        text: notice.message
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        textStyle: TextStyles.urbanistRegular(14)
    }

    onLeavingChanged: if (leaving) opacity = 0
    Component.onCompleted: opacity = 1
}
