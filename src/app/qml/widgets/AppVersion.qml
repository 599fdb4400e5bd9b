import QtQuick
import Norvane

// The version line. Five quick taps (no gap of 2 seconds) open the error-log sheet.
Item {
    id: appVersion

    readonly property alias tapCount: counter.tapCount
    readonly property alias sheet: sheet

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    StyledText {
        id: line

        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        text: Formats.versionLine()
        textStyle: TextStyles.urbanistRegular(12)
    }

    TapCounter {
        id: counter

        onCompleted: sheet.open()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: counter.tap()
    }

    ErrorLogSheet {
        id: sheet
    }
}
