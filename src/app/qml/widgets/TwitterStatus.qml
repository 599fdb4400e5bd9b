import QtQuick
import QtQuick.Layouts
import Norvane

// The linked X account badge row.
RowLayout {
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
        text: "Connected"
        color: AppColors.positiveGreen
    }
}
