import QtQuick
import QtQuick.Layouts
import Norvane
import Norvane.Services

// Shown while scraping is paused because X stopped serving its pages. After a
// sign-out or a lock its button opens the X login window; a rate limit passes by
// itself, so it has no button. `health` is the X session health (XSession).
Rectangle {
    id: banner

    property QtObject health: XSession
    readonly property bool shown: !!health && health.paused

    visible: shown
    implicitHeight: shown ? row.implicitHeight + 32 : 0
    radius: 20
    color: AppColors.cardGrey
    border.width: 1
    border.color: AppColors.accentYellow

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 20
        anchors.rightMargin: 16
        spacing: 12

        StyledText {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: banner.health ? banner.health.bannerText : ""
            wrapMode: Text.WordWrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.2
            textStyle: TextStyles.urbanistSemiBold(14, AppColors.accentYellow)
        }

        DefaultButton {
            objectName: "signInButton"
            Layout.preferredWidth: 140
            Layout.preferredHeight: 40
            visible: !!banner.health && banner.health.needsSignIn
            text: "Sign in to X"
            fontSize: 13
            textColor: AppColors.panelDark
            backgroundColor: AppColors.accentYellow
            borderColor: AppColors.accentYellow
            onTap: banner.health.signInAgain()
        }
    }
}
