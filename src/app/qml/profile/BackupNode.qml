import QtCore
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Norvane
import Norvane.Services

// "Back up this node…": a passphrase given twice with a hint of its strength, then a save
// dialog for the node profile file. The backup holds the identity, the X account and the
// X sign-in, so that the node can be restored on another computer.
ColumnLayout {
    id: card

    spacing: 10

    StyledText {
        Layout.fillWidth: true
        text: "Back up this node so you can restore it if this computer fails"
        wrapMode: Text.Wrap
        textStyle: TextStyles.urbanistRegular(16)
    }

    component PassphraseField: TextField {
        Layout.fillWidth: true
        echoMode: TextInput.Password
        color: "white"
        placeholderTextColor: AppColors.mutedGrey
        background: Rectangle {
            color: AppColors.tileGrey
            radius: 8
            border.width: parent.activeFocus ? 2 : 0
            border.color: AppColors.accentYellow
        }
    }

    PassphraseField {
        id: passphrase

        objectName: "backupPassphrase"
        placeholderText: "Passphrase"
        Accessible.name: "Passphrase of the backup"
    }

    PassphraseField {
        id: again

        objectName: "backupPassphraseAgain"
        placeholderText: "The same passphrase again"
        Accessible.name: "The passphrase of the backup again"
    }

    StyledText {
        objectName: "backupStrength"
        Layout.fillWidth: true
        visible: text !== ""
        text: Backup.strengthHint(passphrase.text)
            + (again.text !== "" && again.text !== passphrase.text ? " · the two differ" : "")
        textStyle: TextStyles.urbanistRegular(13, AppColors.mutedGrey)
    }

    DefaultButton {
        objectName: "backupButton"
        Layout.fillWidth: true
        implicitHeight: 44
        enabled: !Backup.busy && Backup.acceptable(passphrase.text, again.text)
        opacity: enabled ? 1 : 0.5
        text: Backup.busy ? "Backing up…" : "Back up this node…"
        fontSize: 15
        textColor: "black"
        backgroundColor: AppColors.accentYellow
        borderColor: AppColors.accentYellow
        Accessible.role: Accessible.Button
        Accessible.name: "Back up this node"
        onTap: if (enabled) backupDialog.open()
    }

    StyledText {
        objectName: "backupMessage"
        Layout.fillWidth: true
        visible: text !== ""
        text: Backup.message
        wrapMode: Text.Wrap
        onTextChanged: () => {
            if (Backup.message !== "")
                DefaultSnackBar.showToastMsg(card, Backup.message);
        }
        textStyle: TextStyles.urbanistRegular(13, AppColors.mutedGrey)
    }

    FileDialog {
        id: backupDialog

        objectName: "backupDialog"
        title: "Back up this node"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        nameFilters: ["Node profiles (*.norvane-node)"]
        currentFolder: StandardPaths.writableLocation(StandardPaths.DocumentsLocation)
        onAccepted: {
            Backup.backUp(selectedFile, passphrase.text, again.text);
            passphrase.text = "";
            again.text = "";
        }
    }
}
