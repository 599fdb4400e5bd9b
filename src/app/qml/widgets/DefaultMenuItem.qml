import QtQuick
import QtQuick.Layouts
import Norvane

// One menu row: icon tile, title and arrow, accent yellow when it is the selected
// entry and white otherwise. The whole row is tappable.
Item {
    id: item

    required property string title
    required property string icon
    property bool isActive: false

    signal tap

    readonly property color tint: isActive ? AppColors.accentYellow : "white"

    implicitHeight: 40
    implicitWidth: row.implicitWidth

    RowLayout {
        id: row

        anchors.fill: parent
        spacing: 16

        ButtonIcon {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            icon: item.icon
            backgroundColor: AppColors.tileGrey
            iconColor: item.tint
            padding: 10
        }

        StyledText {
            objectName: "menuTitle"
            Layout.fillWidth: true
            text: item.title
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: TextStyles.urbanistSemiBold(14, item.tint)
        }

        DefaultImage {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            path: "assets/icons/ic_arrow_right.svg"
            color: item.tint
        }
    }

    // Above the row, so the tile's own tap area never takes the tap.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.tap()
    }
}
