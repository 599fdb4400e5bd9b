import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// The narrow form's dashboard page: balance panel and, when there is a history, the
// reward chart.
Rectangle {
    id: page

    objectName: "mobileDashboard"

    property QtObject nodeState: NodeState {}
    property real windowWidth: Window.width

    color: "black"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 0

            HomeMobileHeader {
                Layout.fillWidth: true
                showClose: true
            }

            StyledText {
                Layout.topMargin: 32
                text: "Dashboard"
                textStyle: TextStyles.urbanistRegular(24)
            }

            DesktopBalanceContainer {
                Layout.fillWidth: true
                Layout.topMargin: 16
                balance: page.nodeState.balance
                todaysEarnings: page.nodeState.todaysEarnings
                uptimeSinceOnSeconds: page.nodeState.uptimeSinceOnSeconds
                uptimeTodaySeconds: page.nodeState.uptimeTodaySeconds
            }

            DesktopRewardStatistic {
                objectName: "rewardStatistic"
                Layout.fillWidth: true
                Layout.topMargin: 16
                visible: page.nodeState.rewardHistories.length > 0
                histories: page.nodeState.rewardHistories
                showDescription: false
                windowWidth: page.windowWidth
            }
        }
    }
}
