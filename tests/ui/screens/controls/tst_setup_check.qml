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

            Doctor.results = [
                {
                    verdict: "PASS",
                    name: "clock",
                    detail: "this computer's clock agrees with the IC's certified time",
                    nextStep: ""
                },
                {
                    verdict: "WARN",
                    name: "disk space",
                    detail: "900 MB free",
                    nextStep: ""
                },
                {
                    verdict: "FAIL",
                    name: "X session",
                    detail: "not signed in",
                    nextStep: "Link the X account again."
                }
            ];
            Doctor.summary = "1 passed, 1 failed: X session; 1 warning: disk space";
            Doctor.running = false;
            compare(button.text, "Check my setup");
            waitForRendering(card);
            const shown = [];
            for (let i = 0; i < card.children[0].children.length; ++i) {
                const child = card.children[0].children[i];
                if (child.objectName === "doctorResult")
                    shown.push(child);
            }
            compare(shown.length, 3);
            // Each result in its own colour; only the failure says what to do.
            const colours = shown.map(row => String(findChild(row, "verdict").color));
            compare(colours, [String(AppColors.positiveGreen), String(AppColors.accentYellow),
                              String(AppColors.negativeOrange)]);
            compare(shown.map(row => findChild(row, "nextStep").visible), [false, false, true]);
            compare(findChild(shown[2], "nextStep").text, "What to do: Link the X account again.");
            const summary = findChild(card, "doctorSummary");
            verify(summary.visible);
            compare(summary.text, Doctor.summary);
            compare(String(summary.color), String(AppColors.negativeOrange));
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
