import QtQuick
import QtTest
import Norvane
import Norvane.Services

Item {
    id: root

    width: 700
    height: 500

    Component {
        id: cardComponent

        SetupCheck {
            width: 600
        }
    }

    TestCase {
        name: "SetupCheck"
        when: windowShown

        function init() {
            Doctor.reset();
        }

        function test_check_runs_once_and_shows_each_line() {
            const card = createTemporaryObject(cardComponent, root);
            const button = findChild(card, "checkSetupButton");
            mouseClick(button);
            compare(Doctor.checks, 1);
            compare(button.text, "Checking…");
            // A second tap while the checks run starts nothing more.
            mouseClick(button);
            compare(Doctor.checks, 1);

            Doctor.lines = ["PASS clock:      offset +0.1 s", "FAIL X session: not signed in"];
            Doctor.running = false;
            compare(button.text, "Check my setup");
            waitForRendering(card);
            const shown = [];
            for (let i = 0; i < card.children[0].children.length; ++i) {
                const child = card.children[0].children[i];
                if (child.objectName === "doctorLine")
                    shown.push(child.text);
            }
            compare(shown, Doctor.lines);
        }

        function test_save_writes_where_the_dialog_chose() {
            const card = createTemporaryObject(cardComponent, root);
            const dialog = findChild(card, "diagnosticsDialog");
            verify(dialog !== null);
            dialog.selectedFile = "file:///tmp/diagnostics.zip";
            dialog.accepted();
            compare(String(Doctor.savedTo), "file:///tmp/diagnostics.zip");
            compare(findChild(card, "saveDiagnosticsButton").text, "Saving…");
            Doctor.message = "Diagnostics saved to /tmp/diagnostics.zip";
            verify(findChild(card, "doctorMessage").visible);
        }
    }
}
