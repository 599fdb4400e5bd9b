import QtQuick
import QtQuick.Layouts
import Norvane
import Norvane.Services

// The linked X account badge row; the badge follows X's session (`xSession`, XSession).
RowLayout {
    id: row

    property QtObject xSession: XSession
    readonly property bool needsSignIn: !!xSession && !!xSession.needsSignIn
    readonly property bool paused: !!xSession && !!xSession.paused

    spacing: 8

    ButtonIcon {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        icon: "assets/icons/ic_x.svg"
        backgroundColor: "white"
        iconColor: "black"
        padding: 4
    }

    StyledText {
        text: "X ID"
        textStyle: TextStyles.urbanistSemiBold(14)
    }

    DefaultImage {
        Layout.preferredWidth: 24
        Layout.preferredHeight: 24
        path: "assets/icons/ic_xverified.svg"
    }

    Item {
        Layout.fillWidth: true
    }

    StatusBadge {
        objectName: "xBadge"
        text: row.needsSignIn ? "Sign-in needed" : row.paused ? "Rate-limited" : "Connected"
        color: row.needsSignIn || row.paused ? AppColors.negativeOrange : AppColors.positiveGreen
    }
}
