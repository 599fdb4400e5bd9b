import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// One day of the activity: how many tasks came in and how they ended, and the most
// frequent reasons of the failed ones.
Rectangle {
    id: card

    required property var counts

    color: AppColors.cardGrey
    radius: 24

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        StyledText {
            text: card.counts.day
            textStyle: TextStyles.urbanistSemiBold(14, AppColors.accentYellow)
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 4
            rowSpacing: 0
            columnSpacing: 8

            Repeater {
                model: [
                    {
                        label: "Received",
                        value: card.counts.received
                    },
                    {
                        label: "Delivered",
                        value: card.counts.delivered
                    },
                    {
                        label: "Rewarded",
                        value: card.counts.rewarded
                    },
                    {
                        label: "Failed",
                        value: card.counts.failed + card.counts.dropped
                    }
                ]

                ColumnLayout {
                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 0

                    StyledText {
                        text: modelData.value
                        textStyle: TextStyles.urbanistSemiBold(20)
                    }

                    StyledText {
                        text: modelData.label
                        textStyle: TextStyles.urbanistRegular(11, AppColors.mutedGrey)
                    }
                }
            }
        }

        Repeater {
            model: card.counts.topReasons

            StyledText {
                required property var modelData

                Layout.fillWidth: true
                text: modelData.count + "× " + modelData.reason
                elide: Text.ElideRight
                maximumLineCount: 1
                textStyle: TextStyles.urbanistRegular(12, AppColors.negativeOrange)
                Accessible.description: truncated ? text : ""

                // A reason cut short shows whole on hover.
                HoverHandler {
                    id: reasonHover
                }

                ToolTip.visible: reasonHover.hovered && truncated
                ToolTip.delay: 400
                ToolTip.text: text
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
