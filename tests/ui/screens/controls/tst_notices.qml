import QtQuick
import QtTest
import Norvane
import Norvane.TestSupport

Item {
    id: root

    width: 800
    height: 600

    Item {
        id: host

        anchors.fill: parent
    }

    Component {
        id: principalComponent

        PrincipalId {
            width: 300
            principalId: "rrkah-fqaaa-aaaaa-aaaaq-cai"
        }
    }

    TestCase {
        name: "Notices"
        when: windowShown

        function waitUntilIdle() {
            tryVerify(() => DefaultSnackBar.currentNotice === null && DefaultSnackBar.pending === 0, 15000);
        }

        // Runs first: the presenter is idle at the start of this file.
        function test_1_queue_shows_one_after_the_other() {
            const shown = [];
            const record = () => shown.push({
                    at: Date.now(),
                    message: DefaultSnackBar.currentMessage
                });
            DefaultSnackBar.currentChanged.connect(record);
            let leftAt = 0;

            DefaultSnackBar.showToastMsg(host, "First notice");
            compare(DefaultSnackBar.currentMessage, "First notice");
            const notice = DefaultSnackBar.currentNotice;
            verify(notice !== null);
            notice.leavingChanged.connect(() => leftAt = Date.now());
            compare(notice.y, 100);
            compare(notice.x, 24);
            compare(notice.width, root.width - 48);
            compare(notice.height, 56);
            // Fades in over 350 ms.
            verify(notice.opacity < 1);
            tryCompare(notice, "opacity", 1, 2000);

            wait(400);
            DefaultSnackBar.showToastMsg(host, "Second notice");
            compare(DefaultSnackBar.currentMessage, "First notice");
            compare(DefaultSnackBar.pending, 1);

            tryVerify(() => DefaultSnackBar.currentMessage === "Second notice", 10000);
            DefaultSnackBar.currentChanged.disconnect(record);
            // First shown, first removed, second shown.
            compare(shown.map(e => e.message), ["First notice", "", "Second notice"]);
            const fadesOutAfter = leftAt - shown[0].at;
            const secondAfter = shown[2].at - shown[0].at;
            verify(fadesOutAfter >= 4990 && fadesOutAfter < 5000 + 1000, "fades out after " + fadesOutAfter + " ms");
            verify(secondAfter >= 5340 && secondAfter < 5350 + 1000, "second notice after " + secondAfter + " ms");
            compare(DefaultSnackBar.pending, 0);
        }

        function test_2_long_message_cut_after_two_lines() {
            waitUntilIdle();
            DefaultSnackBar.displayDuration = 300;
            DefaultSnackBar.fadeDuration = 50;
            const longMessage = "Can't connect to Node Service. ".repeat(12);
            DefaultSnackBar.showToastMsg(host, longMessage);
            const text = findChild(DefaultSnackBar.currentNotice, "message");
            waitForRendering(text);
            compare(text.lineCount, 2);
            verify(text.truncated);
        }

        function test_3_failure_is_logged_and_nothing_shown() {
            waitUntilIdle();
            TestSupport.clearLogs();
            DefaultSnackBar.showToastMsg(null, "Lost");
            compare(DefaultSnackBar.currentNotice, null);
            compare(DefaultSnackBar.pending, 0);
            tryVerify(() => TestSupport.readLogs().some(r => r.message.startsWith("Failed on Show SnackBar ")), 5000);
        }

        function test_4_principal_copied_with_notice() {
            waitUntilIdle();
            TestSupport.setClipboardText("");
            const button = createTemporaryObject(principalComponent, root);
            compare(button.height, 44);
            compare(button.text, "Copy Principal ID");
            mouseClick(button);
            tryCompare(DefaultSnackBar, "currentMessage", "Principal ID Copied to Clipboard", 2000);
            compare(TestSupport.clipboardText(), "rrkah-fqaaa-aaaaa-aaaaq-cai");
        }

        function test_5_principal_copied_without_notice_once_gone() {
            waitUntilIdle();
            TestSupport.setClipboardText("");
            const button = principalComponent.createObject(root);
            mouseClick(button);
            // The control leaves the screen before the write completes.
            button.parent = null;
            button.destroy();
            wait(300);
            compare(TestSupport.clipboardText(), "rrkah-fqaaa-aaaaa-aaaaq-cai");
            compare(DefaultSnackBar.currentNotice, null);
            compare(DefaultSnackBar.pending, 0);
        }
    }
}
