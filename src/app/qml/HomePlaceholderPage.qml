import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane.Services

// The home shell until the home screens are built.
Rectangle {
    color: "#0b0b0f"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "Signed in as @" + Session.twitterScreenName
            color: "#ffffff"
            font.pixelSize: 24
        }

        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "Log out"
            onClicked: Session.logout()
        }
    }
}
