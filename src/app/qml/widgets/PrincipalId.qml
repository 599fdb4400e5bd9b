import QtQuick
import Norvane

// Copies the user's principal to the clipboard; the principal itself is not shown.
DefaultButton {
    id: control

    required property string principalId

    text: "Copy Principal ID"
    fontSize: 14
    textColor: "white"
    backgroundColor: "black"
    borderColor: "white"
    height: 44
    implicitHeight: 44

    onTap: ClipboardWriter.write(principalId, control, function () {
        DefaultSnackBar.showToastMsg(control, "Principal ID Copied to Clipboard");
    })
}
