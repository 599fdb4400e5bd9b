import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// The reward history table, newest first. Its rows are taken once, when the page is
// created. Without a reward yet (no rows, or only the placeholder rows of days without
// one) it says so under the rows.
ColumnLayout {
    id: view

    property QtObject nodeState: NodeState {}
    property var rows: []
    // A placeholder row has the job id "-".
    readonly property bool noRewards: rows.every(row => row[1] === "-")
    readonly property alias table: table

    // Column shares of the table width: date, job id, points, status.
    readonly property var columnShares: [0.28, 0.36, 0.18, 0.18]

    spacing: 16

    Component.onCompleted: rows = Formats.historyRows(nodeState.rewardHistories)

    StyledText {
        Layout.fillWidth: true
        text: "Shows the history of the nodes you provide to your clients"
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.fillHeight: true
        color: AppColors.cardGrey
        radius: 24

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            TableRow {
                objectName: "header"
                Layout.fillWidth: true
                cells: ["Date", "Job ID", "Reward Points", "Status"]
                shares: view.columnShares
                textStyle: TextStyles.urbanistSemiBold(14, AppColors.accentYellow)
                statusStyle: textStyle
            }

            ListView {
                id: table

                Layout.fillWidth: true
                // Without rewards the note follows the few rows directly.
                Layout.fillHeight: !view.noRewards
                Layout.preferredHeight: view.noRewards ? contentHeight : -1
                clip: true
                spacing: 16
                boundsBehavior: Flickable.StopAtBounds
                model: view.rows
                ScrollBar.vertical: ScrollBar {}

                delegate: TableRow {
                    required property var modelData

                    width: ListView.view.width
                    cells: modelData
                    shares: view.columnShares
                    textStyle: TextStyles.urbanistRegular(14)
                    statusStyle: TextStyles.urbanistRegular(14, AppColors.accentYellow)
                }
            }

            ColumnLayout {
                objectName: "noRewards"
                Layout.fillWidth: true
                visible: view.noRewards
                spacing: 4

                StyledText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "No rewards yet"
                    textStyle: TextStyles.urbanistSemiBold(16)
                }

                StyledText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Switch the node on: each task it completes earns points, listed here."
                    textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
                }
            }

            Item {
                Layout.fillHeight: view.noRewards
            }
        }
    }
}
