import QtQuick
import QtQuick.Layouts
import Norvane

// The narrow form's Activity page, opened from the profile menu.
Rectangle {
    id: page

    objectName: "activityPage"

    readonly property alias view: view

    color: "black"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        HomeMobileHeader {
            Layout.fillWidth: true
            showClose: true
        }

        StyledText {
            Layout.topMargin: 32
            Layout.bottomMargin: 16
            text: "Activity"
            textStyle: TextStyles.urbanistRegular(24)
        }

        ActivityView {
            id: view

            Layout.fillWidth: true
            Layout.fillHeight: true
            narrow: true
        }
    }
}
