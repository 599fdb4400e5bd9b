import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane
import Norvane.Services

// Balance cards, connection status and the reward chart. Above 1400 wide the status
// panel is a third column beside the two cards; otherwise it spans the width below.
Flickable {
    id: view

    required property QtObject homeState
    property real windowWidth: Window.width
    readonly property bool wide: ScreenLayout.isWideDashboard(windowWidth)

    signal activeChanged(bool active)

    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column

        width: view.width
        spacing: 0

        XSessionBanner {
            objectName: "xSessionBanner"
            Layout.fillWidth: true
            Layout.bottomMargin: visible ? 8 : 0
        }

        StyledText {
            readonly property int owed: Activity.history ? Activity.history.owedMints : 0

            objectName: "owedMints"
            visible: owed > 0
            Layout.fillWidth: true
            Layout.bottomMargin: visible ? 8 : 0
            text: owed === 1 ? "1 reward is waiting to be minted" : owed + " rewards are waiting to be minted"
            wrapMode: Text.WordWrap
            textStyle: TextStyles.urbanistRegular(14, AppColors.accentYellow)
        }

        RowLayout {
            objectName: "balanceRow"
            Layout.fillWidth: true
            spacing: 8

            BalanceInfo {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Total Balance"
                amount: view.homeState.balance
                uptimeSeconds: view.homeState.uptimeSinceOnSeconds
            }

            BalanceInfo {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Today's Earnings"
                amount: view.homeState.todaysEarnings
                uptimeSeconds: view.homeState.uptimeTodaySeconds
                uptimeLabel: "Uptime today: "
            }

            Loader {
                objectName: "statusBeside"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                active: view.wide
                visible: active
                sourceComponent: statusPanel
            }
        }

        Loader {
            objectName: "statusBelow"
            Layout.fillWidth: true
            Layout.topMargin: 8
            active: !view.wide
            visible: active
            sourceComponent: statusPanel
        }

        DesktopRewardStatistic {
            objectName: "rewardStatistic"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: view.homeState.rewardHistories.length > 0
            histories: view.homeState.rewardHistories
            showDescription: true
            windowWidth: view.windowWidth
        }
    }

    Component {
        id: statusPanel

        DesktopApplicationStatus {
            internetSpeed: view.homeState.internetSpeed
            internetPing: view.homeState.internetPing
            isActive: view.homeState.isActive
            waitingForNetwork: !!view.homeState.waitingForNetwork
            windowWidth: view.windowWidth
            onActiveChanged: active => view.activeChanged(active)
        }
    }
}
