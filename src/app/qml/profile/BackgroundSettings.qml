import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane
import Norvane.Services

// The settings of a client that runs in the background: keep running in the tray when
// the window is closed (only where the desktop has a tray), and start at sign-in.
ColumnLayout {
    id: section

    spacing: 16

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            StyledText {
                Layout.fillWidth: true
                text: "Keep running in the tray when the window is closed"
                wrapMode: Text.Wrap
                textStyle: TextStyles.urbanistRegular(16, Tray.available ? "white" : AppColors.mutedGrey)
            }

            StyledText {
                objectName: "noTrayNote"
                Layout.fillWidth: true
                visible: !Tray.available
                text: "This desktop has no tray."
                wrapMode: Text.Wrap
                textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
            }
        }

        SettingSwitch {
            objectName: "keepInTraySwitch"
            enabled: Tray.available
            checked: Settings.keepRunningInTray
            onToggled: Settings.keepRunningInTray = checked
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            StyledText {
                Layout.fillWidth: true
                text: "Start when I sign in to this computer"
                wrapMode: Text.Wrap
                textStyle: TextStyles.urbanistRegular(16)
            }

            StyledText {
                objectName: "startAtLoginError"
                Layout.fillWidth: true
                visible: StartAtLogin.error !== ""
                text: StartAtLogin.error
                wrapMode: Text.Wrap
                textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
            }
        }

        SettingSwitch {
            objectName: "startAtLoginSwitch"
            checked: StartAtLogin.enabled
            onToggled: StartAtLogin.enabled = checked
        }
    }
}
