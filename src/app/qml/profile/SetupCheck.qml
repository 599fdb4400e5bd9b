import QtCore
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Norvane
import Norvane.Services

// "Check my setup" and "Save diagnostics…": the doctor's lines, one per check, and the
// bundle for support. Both run in the background; the screen stays live.
Rectangle {
    id: card

    property QtObject doctor: Doctor

    function verdictColor(verdict) {
        if (verdict === "FAIL")
            return AppColors.negativeOrange;
        if (verdict === "WARN")
            return AppColors.accentYellow;
        return AppColors.positiveGreen;
    }

    implicitHeight: content.implicitHeight + 48
    color: AppColors.panelDark
    radius: 30

    ColumnLayout {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            DefaultButton {
                objectName: "checkSetupButton"
                Layout.preferredWidth: 160
                implicitHeight: 40
                text: card.doctor && card.doctor.running ? "Checking…" : "Check my setup"
                fontSize: 14
                textColor: "black"
                backgroundColor: AppColors.accentYellow
                borderColor: AppColors.accentYellow
                onTap: if (card.doctor && !card.doctor.running) card.doctor.check()
            }

            DefaultButton {
                objectName: "saveDiagnosticsButton"
                Layout.preferredWidth: 170
                implicitHeight: 40
                text: card.doctor && card.doctor.saving ? "Saving…" : "Save diagnostics…"
                fontSize: 14
                textColor: "white"
                backgroundColor: "transparent"
                borderColor: AppColors.mutedGrey
                onTap: if (card.doctor && !card.doctor.saving) saveDialog.open()
            }

            Item {
                Layout.fillWidth: true
            }
        }

        StyledText {
            objectName: "doctorSummary"
            Layout.fillWidth: true
            visible: text !== "" && !(card.doctor && card.doctor.running)
            text: card.doctor ? card.doctor.summary : ""
            wrapMode: Text.Wrap
            textStyle: TextStyles.urbanistSemiBold(14, card.verdictColor(
                                                       text.indexOf("failed") >= 0 ? "FAIL"
                                                       : text.indexOf("warning") >= 0 ? "WARN"
                                                       : "PASS"))
        }

        Repeater {
            model: card.doctor ? card.doctor.results : []

            RowLayout {
                id: result

                required property var modelData

                objectName: "doctorResult"
                Layout.fillWidth: true
                spacing: 12

                // The verdict in its colour: green passed, yellow warned, orange failed.
                Rectangle {
                    objectName: "verdict"
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 22
                    radius: 11
                    color: card.verdictColor(result.modelData.verdict)

                    StyledText {
                        anchors.centerIn: parent
                        text: result.modelData.verdict
                        textStyle: TextStyles.urbanistSemiBold(11, "black")
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    StyledText {
                        Layout.fillWidth: true
                        text: result.modelData.name
                        textStyle: TextStyles.urbanistSemiBold(13)
                    }

                    StyledText {
                        objectName: "detail"
                        Layout.fillWidth: true
                        text: result.modelData.detail
                        wrapMode: Text.Wrap
                        textStyle: TextStyles.urbanistRegular(13, AppColors.mutedGrey)
                    }

                    StyledText {
                        objectName: "nextStep"
                        Layout.fillWidth: true
                        visible: text !== ""
                        text: result.modelData.nextStep ? "What to do: " + result.modelData.nextStep : ""
                        wrapMode: Text.Wrap
                        textStyle: TextStyles.urbanistRegular(13)
                    }
                }
            }
        }

        StyledText {
            objectName: "doctorMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: card.doctor ? card.doctor.message : ""
            wrapMode: Text.Wrap
            // Where the zip went, or why it could not be written, also as a notice.
            onTextChanged: () => {
                if (card.doctor && card.doctor.message !== "" && !card.doctor.saving)
                    DefaultSnackBar.showToastMsg(card, card.doctor.message);
            }
            textStyle: TextStyles.urbanistRegular(13, AppColors.mutedGrey)
        }
    }

    FileDialog {
        id: saveDialog

        objectName: "diagnosticsDialog"
        title: "Save diagnostics"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        nameFilters: ["Zip files (*.zip)"]
        currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        onAccepted: card.doctor.saveDiagnostics(selectedFile)
    }
}
