import QtQuick
import QtQuick.Layouts
import Norvane

// An amount of points with the token icon, optionally under a caption.
ColumnLayout {
    id: points

    property var title
    required property real value
    required property real fontSize
    required property color textColor
    required property real iconSize
    // Qt.AlignLeft (start) or Qt.AlignHCenter (centre) for the icon-and-amount row.
    property int alignment: Qt.AlignLeft

    readonly property bool hasTitle: title !== undefined && title !== null
    readonly property string amountText: Formats.points(value)

    spacing: 0

    StyledText {
        Layout.fillWidth: true
        Layout.bottomMargin: 16
        visible: points.hasTitle
        text: points.hasTitle ? points.title : ""
        elide: Text.ElideRight
        maximumLineCount: 1
        textStyle: TextStyles.labelRegular(14, points.textColor)
    }

    // The token tile and the amount, from the start or centred as a pair.
    Item {
        id: row

        readonly property real amountWidth: Math.max(0, Math.min(amount.implicitWidth, width - points.iconSize - 4))
        readonly property real start: points.alignment === Qt.AlignHCenter ? Math.max(0, (width - points.iconSize - 4 - amountWidth) / 2) : 0

        Layout.fillWidth: true
        implicitWidth: points.iconSize + 4 + amount.implicitWidth
        implicitHeight: Math.max(points.iconSize, amount.implicitHeight)

        ButtonIcon {
            x: row.start
            anchors.verticalCenter: parent.verticalCenter
            width: points.iconSize
            height: points.iconSize
            icon: "assets/icons/ic_norvane.svg"
            backgroundColor: AppColors.panelDark
            iconColor: AppColors.accentYellow
            padding: 4
        }

        StyledText {
            id: amount

            objectName: "amount"
            x: row.start + points.iconSize + 4
            anchors.verticalCenter: parent.verticalCenter
            width: row.amountWidth
            text: points.amountText
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: TextStyles.urbanistSemiBold(points.fontSize, points.textColor, 1.25)
        }
    }
}
