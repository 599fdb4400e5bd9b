import QtQuick
import Norvane

// A coloured pill with a short black label.
Rectangle {
    required property string text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 26
    radius: 20

    StyledText {
        id: label

        anchors.centerIn: parent
        text: parent.text
        textStyle: TextStyles.urbanistSemiBold(12, "black")
    }
}
