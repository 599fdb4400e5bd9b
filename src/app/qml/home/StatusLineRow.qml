import QtQuick
import QtQuick.Layouts
import Norvane
import Norvane.Services

// What the node is doing, in the words the tray and --status use; while it waits to try
// connecting again, a "Try now" button. `source` is the status line (StatusLine).
ColumnLayout {
    id: row

    property QtObject source: StatusLine
    readonly property bool reconnecting: !!source && !!source.reconnecting

    spacing: 8

    StyledText {
        objectName: "statusLineText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: row.source ? row.source.text : ""
        wrapMode: Text.Wrap
        textStyle: TextStyles.urbanistSemiBold(12, row.reconnecting ? AppColors.negativeOrange : AppColors.mutedGrey)
    }

    DefaultButton {
        objectName: "tryNowButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 120
        implicitHeight: 32
        visible: row.reconnecting
        text: "Try now"
        fontSize: 12
        textColor: AppColors.negativeOrange
        backgroundColor: AppColors.panelDark
        borderColor: AppColors.negativeOrange
        onTap: row.source.tryNow()
    }
}
