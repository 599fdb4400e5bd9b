import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane
import Norvane.Services

// The desktop form's settings page: the profile settings in one card.
Item {
    id: page

    Rectangle {
        objectName: "settings"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: settingsColumn.implicitHeight + 48
        color: AppColors.panelDark
        radius: 30

        ColumnLayout {
            id: settingsColumn

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.margins: 24
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 16

                StyledText {
                    Layout.fillWidth: true
                    text: "Switch the node on again after a restart"
                    wrapMode: Text.Wrap
                    textStyle: TextStyles.urbanistRegular(16)
                }

                SettingSwitch {
                    objectName: "resumeNodeSwitch"
                    checked: Settings.resumeNodeAfterRestart
                    onToggled: Settings.resumeNodeAfterRestart = checked
                }
            }

            ReconnectSetting {
                Layout.fillWidth: true
            }

            BackgroundSettings {
                Layout.fillWidth: true
            }

            BackupNode {
                Layout.fillWidth: true
            }
        }
    }
}
