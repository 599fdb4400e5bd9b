import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane.Services

// The sign-in page until the sign-in screens are built.
Rectangle {
    color: "#0b0b0f"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 24

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Norvane Network"
            color: "#ffffff"
            font.pixelSize: 40
            font.bold: true
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Sign in to run your node"
            color: "#b4b4be"
            font.pixelSize: 18
        }

        Button {
            id: signIn

            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 260
            implicitHeight: 52
            text: "Sign in with Internet Identity"
            onClicked: Session.signIn()

            background: Rectangle {
                radius: 12
                color: signIn.down ? "#e6d640" : "#ffee53"
            }
            contentItem: Text {
                text: signIn.text
                color: "#000000"
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
