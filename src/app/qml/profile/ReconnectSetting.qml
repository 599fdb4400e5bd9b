import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane
import Norvane.Services

// "Keep trying when the connection fails": a node switched on tries again after every
// failure until it is switched off.
RowLayout {
    spacing: 16

    StyledText {
        Layout.fillWidth: true
        text: "Keep trying when the connection fails"
        wrapMode: Text.Wrap
        textStyle: TextStyles.urbanistRegular(16)
    }

    Switch {
        objectName: "keepTryingSwitch"
        checked: Settings.keepTryingOnFailure
        onToggled: Settings.keepTryingOnFailure = checked
    }
}
