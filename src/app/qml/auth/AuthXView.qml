import QtQuick
import QtQuick.Layouts
import Norvane

// The X link screen: title, logo and note above, the "Connect with X" button below.
Rectangle {
    id: view

    signal connect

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
            text: "Connect with X"
            textStyle: TextStyles.urbanistLight()
        }

        Item {
            Layout.preferredHeight: 32
        }

        DefaultImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 256
            Layout.preferredHeight: 90
            path: "assets/images/logo_norvane_x.png"
        }

        Item {
            Layout.preferredHeight: 32
        }

        StyledText {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "You need to connect to receive rewards"
            textStyle: TextStyles.urbanistRegular(14)
        }

        Item {
            Layout.fillHeight: true
            Layout.preferredHeight: 2
        }

        DefaultButton {
            objectName: "connectButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            text: "Connect with X"
            fontSize: 14
            textColor: "black"
            backgroundColor: AppColors.accentYellow
            borderColor: AppColors.accentYellow
            onTap: view.connect()
        }

        Item {
            Layout.preferredHeight: 32
        }
    }
}
