import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane
import Norvane.Services

// The desktop form's profile page: the account, "Check my setup" and "Save
// diagnostics…", the error log and the version line.
Flickable {
    id: page

    property string screenName
    property string thumbnail
    readonly property alias appVersion: appVersion

    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column

        width: page.width
        spacing: 16

        Rectangle {
            objectName: "profileInfo"
            Layout.fillWidth: true
            implicitHeight: info.implicitHeight + 48
            color: AppColors.panelDark
            radius: 30

            RowLayout {
                id: info

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.margins: 24
                spacing: 16

                RoundedImage {
                    url: page.thumbnail
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    StyledText {
                        Layout.fillWidth: true
                        text: "@" + page.screenName
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textStyle: TextStyles.urbanistRegular(16)
                    }

                    TwitterStatus {
                        Layout.fillWidth: true
                    }
                }

                PrincipalId {
                    objectName: "principalId"
                    Layout.preferredWidth: 200
                    visible: Session.principalId !== ""
                    principalId: Session.principalId
                }
            }
        }

        SetupCheck {
            objectName: "setupCheck"
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            spacing: 16

            DefaultButton {
                objectName: "errorLogButton"
                Layout.preferredWidth: 140
                implicitHeight: 40
                text: "Error log"
                fontSize: 14
                textColor: "white"
                backgroundColor: "transparent"
                borderColor: AppColors.mutedGrey
                onTap: appVersion.sheet.open()
            }

            AppVersion {
                id: appVersion

                objectName: "appVersion"
                Layout.fillWidth: true
            }
        }
    }
}
