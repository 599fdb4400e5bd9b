import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// The error log, newest first: a long press copies a record; "Clear Logs" empties it.
Item {
    id: view

    readonly property alias model: logModel
    readonly property alias list: list

    ErrorLogModel {
        id: logModel
    }

    Component.onCompleted: logModel.load()

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 16
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 5
            Layout.bottomMargin: 16
            radius: 10
            color: AppColors.handleGrey
        }

        StyledText {
            Layout.alignment: Qt.AlignHCenter
            text: "Error Logs"
            textStyle: TextStyles.urbanistBold(16)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12

            StyledText {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: logModel.loaded && logModel.logs.length === 0
                text: "No logs found"
                textStyle: TextStyles.urbanistBold(14)
            }

            ListView {
                id: list

                objectName: "errorLogList"
                anchors.fill: parent
                clip: true
                model: logModel.logs
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: row

                    required property var modelData

                    width: ListView.view.width
                    implicitHeight: texts.implicitHeight + 16

                    Column {
                        id: texts

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        StyledText {
                            width: parent.width
                            text: typeof row.modelData.message === "string" ? row.modelData.message : ""
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            textStyle: TextStyles.urbanistRegular(14, "black")
                        }

                        StyledText {
                            width: parent.width
                            text: typeof row.modelData.timestamp === "string" ? row.modelData.timestamp : ""
                            elide: Text.ElideRight
                            textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGreyOnLight)
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        onPressAndHold: ClipboardWriter.write(logModel.copyText(row.modelData), row, function () {
                            DefaultSnackBar.showToastMsg(row, "Error Log Copied to Clipboard");
                        })
                    }
                }
            }
        }

        Rectangle {
            id: clearButton

            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            implicitWidth: clearRow.implicitWidth + 48
            implicitHeight: 40
            radius: height / 2
            color: AppColors.deleteRed

            Row {
                id: clearRow

                anchors.centerIn: parent
                spacing: 8

                DefaultImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    path: "assets/icons/ic_delete.svg"
                    color: "white"
                }

                StyledText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Clear Logs"
                    textStyle: TextStyles.urbanistSemiBold(14)
                }
            }

            MouseArea {
                objectName: "clearLogs"
                anchors.fill: parent
                onClicked: logModel.clear()
            }
        }
    }
}
