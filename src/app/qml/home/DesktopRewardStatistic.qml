import QtQuick
import QtQuick.Layouts
import Norvane

// The reward statistics panel: one bar per day of the history, scrollable sideways,
// and the series legend on windows wider than 1350.
Rectangle {
    id: panel

    required property var histories
    property bool showDescription: true
    property real windowWidth: Window.width
    readonly property alias chart: chart

    color: AppColors.cardGrey
    radius: 30
    implicitHeight: 517

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            StyledText {
                text: "Reward Statistics"
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.maximumWidth: parent.width - 32
                textStyle: TextStyles.urbanistSemiBold(18)
            }

            DefaultImage {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                path: "assets/icons/ic_refresh.svg"
                color: AppColors.accentYellow
            }

            Item {
                Layout.fillWidth: true
            }
        }

        StyledText {
            objectName: "description"
            Layout.fillWidth: true
            visible: panel.showDescription
            text: "This graph shows the total sum of node participation and referral and mission rewards."
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
        }

        RewardBarChart {
            id: chart

            Layout.fillWidth: true
            Layout.fillHeight: true
            histories: panel.histories
        }

        Row {
            objectName: "legend"
            Layout.alignment: Qt.AlignRight
            visible: ScreenLayout.showsLegend(panel.windowWidth)
            spacing: 24

            Repeater {
                model: [
                    {
                        text: "Node",
                        color: AppColors.accentYellow
                    },
                    {
                        text: "Referral",
                        color: AppColors.referralSeries
                    },
                    {
                        text: "Bonus",
                        color: AppColors.bonusSeries
                    }
                ]

                Row {
                    required property var modelData

                    spacing: 8

                    Rectangle {
                        width: 20
                        height: 20
                        radius: 4
                        color: modelData.color
                    }

                    StyledText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.text
                        textStyle: TextStyles.urbanistRegular(14)
                    }
                }
            }
        }
    }
}
