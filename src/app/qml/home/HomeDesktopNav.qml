import QtQuick
import QtQuick.Layouts
import Norvane

// The side menu: logo, one row per menu entry (the selected one in accent yellow),
// then at the bottom the principal copy button, "Logout" and the copyright lines.
Item {
    id: nav

    required property var menus
    required property var activeMenu
    property string principalId

    signal changeMenu(var menu)
    signal logout

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 0

        DefaultImage {
            Layout.preferredWidth: 195
            Layout.preferredHeight: 21
            Layout.maximumWidth: parent.width
            Layout.bottomMargin: 48
            path: "assets/images/logo_norvane.png"
        }

        Repeater {
            model: nav.menus

            DefaultMenuItem {
                required property var modelData

                objectName: "menu" + modelData.id
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                title: modelData.title
                icon: modelData.icon
                isActive: modelData.id === nav.activeMenu.id
                onTap: nav.changeMenu(modelData)
            }
        }

        Item {
            Layout.fillHeight: true
        }

        PrincipalId {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            visible: nav.principalId !== ""
            principalId: nav.principalId
        }

        DefaultMenuItem {
            objectName: "logout"
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            title: "Logout"
            icon: "assets/icons/ic_logout.svg"
            onTap: nav.logout()
        }

        StyledText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "© 2025 Norvane Network"
            textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
        }

        StyledText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "All rights reserved."
            textStyle: TextStyles.urbanistRegular(12, AppColors.mutedGrey)
        }
    }
}
