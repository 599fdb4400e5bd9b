import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Norvane
import Norvane.Services

// Asks before a logout stops a running node; with the node off, ask() confirms at once.
Popup {
    id: confirmation

    // The node controller: an object with isActive.
    property QtObject node: typeof Node !== "undefined" ? Node : null

    signal confirmed

    function ask() {
        if (node && node.isActive)
            open();
        else
            confirmed();
    }

    parent: T.Overlay.overlay
    modal: true
    // Takes the keyboard while open, so that Escape closes it.
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? Math.min(440, parent.width - 32) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 24

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    background: Rectangle {
        color: AppColors.panelDark
        radius: 24
        border.width: 1
        border.color: AppColors.mutedGrey
    }

    contentItem: ColumnLayout {
        objectName: "logoutConfirmation"
        spacing: 24

        StyledText {
            Layout.fillWidth: true
            text: "Log out? The node is on and stops earning until you sign in again."
            wrapMode: Text.Wrap
            textStyle: TextStyles.urbanistRegular(16)
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Item {
                Layout.fillWidth: true
            }

            DefaultButton {
                objectName: "cancelLogoutButton"
                Layout.preferredWidth: 120
                implicitHeight: 40
                text: "Cancel"
                fontSize: 14
                textColor: "white"
                backgroundColor: "transparent"
                borderColor: AppColors.mutedGrey
                onTap: confirmation.close()
            }

            DefaultButton {
                objectName: "confirmLogoutButton"
                Layout.preferredWidth: 120
                implicitHeight: 40
                text: "Log out"
                fontSize: 14
                textColor: "black"
                backgroundColor: AppColors.accentYellow
                borderColor: AppColors.accentYellow
                onTap: {
                    confirmation.close();
                    confirmation.confirmed();
                }
            }
        }
    }
}
