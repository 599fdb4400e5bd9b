import QtQuick
import QtQuick.Layouts
import Norvane

// Asks before a saved sign-in whose key file is damaged is set aside: the identity it
// held (its principal and balance) is not used from then on. The panel's buttons sit at
// fixed places around the window's centre.
Rectangle {
    id: question

    required property string keyFile

    signal confirmed
    signal cancelled

    // Dims the page behind it: while it is open only its own texts are read.
    objectName: "modalScrim"
    color: "#cc000000"

    // Nothing behind the question can be clicked while it is open.
    MouseArea {
        anchors.fill: parent
    }

    Rectangle {
        anchors.centerIn: parent
        width: 600
        height: 260
        radius: 16
        color: AppColors.panelDark
        border.color: AppColors.negativeOrange

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            StyledText {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Start afresh with a new identity?"
                textStyle: TextStyles.urbanistSemiBold(20)
            }

            StyledText {
                Layout.fillWidth: true
                Layout.fillHeight: true
                wrapMode: Text.Wrap
                text: "The key file " + question.keyFile + " is damaged, so the saved sign-in "
                      + "cannot be opened. Both files are kept aside, unchanged, and you sign "
                      + "in with a new identity: the old one and its balance are not used."
                textStyle: TextStyles.urbanistRegular(14)
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                spacing: 24

                DefaultButton {
                    objectName: "cancelFreshStartButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: "Cancel"
                    fontSize: 16
                    textColor: "white"
                    backgroundColor: "black"
                    borderColor: AppColors.mutedGrey
                    onTap: question.cancelled()
                }

                DefaultButton {
                    objectName: "confirmFreshStartButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    text: "Set aside and start afresh"
                    fontSize: 16
                    textColor: "black"
                    backgroundColor: AppColors.negativeOrange
                    borderColor: AppColors.negativeOrange
                    onTap: question.confirmed()
                }
            }
        }
    }
}
