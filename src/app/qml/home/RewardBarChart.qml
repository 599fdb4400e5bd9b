import QtQuick
import QtQuick.Controls.Basic
import Norvane

// The daily reward bars: 44 wide per bar, scrollable sideways with an always visible
// scrollbar; each bar carries its total above it and its day below the axis. Bars are
// kept across history updates (one per day slot), so height changes animate.
Item {
    id: chart

    required property var histories
    readonly property alias model: chartModel
    readonly property alias flickable: flickable
    readonly property alias bars: barRepeater

    // Space above the tallest bar for its number, and the band of day labels.
    readonly property real topSpace: 24
    readonly property real bottomBand: 30
    readonly property real scrollbarSpace: 14
    readonly property real plotHeight: Math.max(0, height - topSpace - bottomBand - scrollbarSpace)

    RewardChartModel {
        id: chartModel

        histories: chart.histories
    }

    Flickable {
        id: flickable

        anchors.fill: parent
        contentWidth: chartModel.chartWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.horizontal: ScrollBar {
            objectName: "scrollbar"
            policy: ScrollBar.AlwaysOn
            interactive: true
            height: 10

            contentItem: Rectangle {
                implicitHeight: 10
                radius: 5
                color: AppColors.mutedGrey
            }
            background: Item {}
        }

        Item {
            width: chartModel.chartWidth
            height: flickable.height

            Repeater {
                id: barRepeater

                model: chartModel.count

                Item {
                    id: group

                    required property int index
                    readonly property var modelData: chartModel.bars[index] ?? ({})
                    readonly property real barHeight: chartModel.maxTotal > 0 ? chart.plotHeight * modelData.total / chartModel.maxTotal : 0
                    readonly property string numberText: modelData.totalText ?? ""
                    readonly property string dayText: modelData.label ?? ""

                    x: (modelData.x ?? index) * chartModel.widthPerBar
                    width: chartModel.widthPerBar
                    height: parent.height

                    StyledText {
                        objectName: "numberLabel"
                        anchors.horizontalCenter: rod.horizontalCenter
                        anchors.bottom: rod.top
                        anchors.bottomMargin: 4
                        visible: text !== ""
                        text: group.numberText
                        textStyle: TextStyles.urbanistRegular(10, AppColors.mutedGrey)
                    }

                    Item {
                        id: rod

                        objectName: "rod"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: chart.topSpace + chart.plotHeight - height
                        width: group.modelData.width ?? 0
                        height: group.barHeight

                        Behavior on height {
                            NumberAnimation {
                                duration: 150
                                easing.type: Easing.Linear
                            }
                        }

                        Repeater {
                            model: group.modelData.segments

                            Rectangle {
                                required property var modelData
                                // Relative to the rod's animated height, so the segments grow with it.
                                readonly property real scale: group.modelData.total > 0 ? rod.height / group.modelData.total : 0

                                width: rod.width
                                y: rod.height - modelData.toY * scale
                                height: (modelData.toY - modelData.fromY) * scale
                                radius: group.modelData.radius
                                color: modelData.color
                                visible: modelData.toY > modelData.fromY
                            }
                        }
                    }

                    StyledText {
                        objectName: "dayLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: chart.topSpace + chart.plotHeight + 8
                        text: group.dayText
                        textStyle: TextStyles.urbanistRegular(10, AppColors.mutedGrey)
                    }
                }
            }
        }
    }
}
