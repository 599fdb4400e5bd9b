import QtQuick
import QtQuick.Layouts
import Norvane

// The sign-in screen: welcome, logo and globe above, the "Start" button below; above it
// "Start afresh…" while the saved sign-in cannot be opened.
Rectangle {
    id: view

    property bool offerFreshStart: false

    signal start
    signal startAfresh

    color: "black"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Item {
            Layout.fillHeight: true
            Layout.preferredHeight: 1
        }

        StyledText {
            Layout.alignment: Qt.AlignHCenter
            text: "Welcome To"
            textStyle: TextStyles.urbanistRegular(14)
        }

        DefaultImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            Layout.preferredWidth: 195
            Layout.preferredHeight: 21
            path: "assets/images/logo_norvane.png"
        }

        Item {
            Layout.fillHeight: true
            Layout.preferredHeight: 1
            Layout.maximumHeight: 64
        }

        DefaultImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            Layout.preferredHeight: 160
            path: "assets/icons/ic_globe.svg"
        }

        Item {
            Layout.fillHeight: true
            Layout.preferredHeight: 2
        }

        DefaultButton {
            objectName: "startAfreshButton"
            visible: view.offerFreshStart
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.bottomMargin: 12
            text: "Start afresh…"
            fontSize: 16
            textColor: AppColors.negativeOrange
            backgroundColor: "black"
            borderColor: AppColors.negativeOrange
            onTap: view.startAfresh()
        }

        DefaultButton {
            objectName: "startButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            text: "Start"
            fontSize: 20
            textColor: "black"
            backgroundColor: AppColors.accentYellow
            borderColor: AppColors.accentYellow
            onTap: view.start()
        }

        Item {
            Layout.preferredHeight: 32
        }
    }
}
