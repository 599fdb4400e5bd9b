import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Shapes
import Norvane

// A settings switch whose states differ in more than shade: on, the word "On" in accent
// yellow and a yellow track with the thumb at the right holding a check mark; off, the
// word "Off" in muted grey and a grey track with a plain thumb at the left.
Switch {
    id: control

    implicitWidth: 96
    padding: 0
    spacing: 10
    text: checked ? "On" : "Off"
    opacity: enabled ? 1 : 0.4
    Accessible.onPressAction: {
        toggle();
        toggled();
    }

    indicator: Rectangle {
        implicitWidth: 52
        implicitHeight: 28
        x: control.width - width - control.rightPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? AppColors.accentYellow : AppColors.tileGrey
        border.width: 1
        border.color: control.checked ? AppColors.accentYellow : AppColors.mutedGrey

        Rectangle {
            objectName: "thumb"
            width: 22
            height: 22
            radius: 11
            x: control.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            color: control.checked ? "black" : AppColors.mutedGrey

            Behavior on x {
                NumberAnimation {
                    duration: 120
                }
            }

            Shape {
                objectName: "checkMark"
                anchors.centerIn: parent
                width: 12
                height: 10
                visible: control.checked

                ShapePath {
                    strokeColor: AppColors.accentYellow
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: 1
                    startY: 5
                    PathLine {
                        x: 4.5
                        y: 8.5
                    }
                    PathLine {
                        x: 11
                        y: 1.5
                    }
                }
            }
        }
    }

    contentItem: StyledText {
        rightPadding: control.indicator.width + control.spacing
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignRight
        text: control.text
        textStyle: TextStyles.urbanistSemiBold(14, control.checked ? AppColors.accentYellow
                                                                   : AppColors.mutedGrey)
    }
}
