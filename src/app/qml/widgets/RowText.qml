import QtQuick
import Norvane

// A caption directly followed by its value on one line; the value is cut with an
// ellipsis when the row gets less width than its content.
Item {
    id: rowText

    required property string label
    required property string value
    property color color: "white"

    implicitWidth: caption.implicitWidth + valueText.implicitWidth
    implicitHeight: Math.max(caption.implicitHeight, valueText.implicitHeight)

    StyledText {
        id: caption

        anchors.verticalCenter: parent.verticalCenter
        text: rowText.label
        textStyle: TextStyles.urbanistRegular(12, rowText.color)
    }

    StyledText {
        id: valueText

        objectName: "value"
        anchors.verticalCenter: parent.verticalCenter
        x: caption.width
        width: Math.max(0, Math.min(implicitWidth, rowText.width - caption.width))
        text: rowText.value
        elide: Text.ElideRight
        maximumLineCount: 1
        textStyle: TextStyles.urbanistSemiBold(14, rowText.color)
    }
}
