import QtQuick
import QtTest
import Norvane
import Norvane.TestSupport

Item {
    id: root

    width: 800
    height: 700

    Component {
        id: versionComponent

        AppVersion {
            y: 600
            width: 300
        }
    }

    TestCase {
        name: "VersionAndErrorLog"
        when: windowShown

        function init() {
            DefaultSnackBar.displayDuration = 200;
            DefaultSnackBar.fadeDuration = 20;
            TestSupport.clearLogs();
        }

        function tapTimes(item, times, gap) {
            for (let i = 0; i < times; ++i) {
                mouseClick(item);
                if (gap > 0 && i + 1 < times)
                    wait(gap);
            }
        }

        function closeSheet(version) {
            version.sheet.close();
            tryCompare(version.sheet, "visible", false, 3000);
        }

        function test_version_line() {
            const version = createTemporaryObject(versionComponent, root);
            const line = version.children[0];
            compare(line.text, "Version: 1.0.0+5");
            compare(line.font.pixelSize, 12);
            compare(line.font.family, "Urbanist");
        }

        function test_five_quick_taps_open_the_sheet() {
            const version = createTemporaryObject(versionComponent, root);
            tapTimes(version, 4, 100);
            compare(version.tapCount, 4);
            verify(!version.sheet.opened);
            wait(300);
            mouseClick(version);
            tryCompare(version.sheet, "opened", true, 3000);
            compare(version.tapCount, 0);
            // The sheet holds 80 % of the window's height at its bottom edge.
            compare(version.sheet.height, Math.round(root.height * 0.8));
            compare(version.sheet.y, root.height - version.sheet.height);
            closeSheet(version);

            // Opens again after five more quick taps.
            tapTimes(version, 5, 50);
            tryCompare(version.sheet, "opened", true, 3000);
            closeSheet(version);
        }

        function test_pause_of_two_seconds_starts_again() {
            const version = createTemporaryObject(versionComponent, root);
            tapTimes(version, 4, 50);
            compare(version.tapCount, 4);
            tryCompare(version, "tapCount", 0, 4000);
            wait(100);
            tapTimes(version, 4, 50);
            compare(version.tapCount, 4);
            verify(!version.sheet.opened);
            mouseClick(version);
            tryCompare(version.sheet, "opened", true, 3000);
            closeSheet(version);
        }

        function test_sheet_lists_newest_first_copies_and_clears() {
            TestSupport.writeRecord({
                message: "first",
                timestamp: "2025-03-07T10:00:00.000",
                trace: "#0 first"
            });
            TestSupport.writeRecord({
                message: "second",
                timestamp: "2025-03-07T10:00:01.000"
            });
            TestSupport.writeRecord({
                message: "third",
                timestamp: "2025-03-07T10:00:02.000",
                trace: "#0 third\n#1 caller\n"
            });
            const version = createTemporaryObject(versionComponent, root);
            tapTimes(version, 5, 30);
            tryCompare(version.sheet, "opened", true, 3000);
            const view = version.sheet.view;
            tryCompare(view.model, "loaded", true, 3000);
            compare(view.model.logs.map(r => r.message), ["third", "second", "first"]);
            const list = view.list;
            tryCompare(list, "count", 3, 2000);
            waitForRendering(list);

            // A long press on the second row copies that record ("No trace" for none).
            TestSupport.setClipboardText("");
            const notices = [];
            const record = () => notices.push(DefaultSnackBar.currentMessage);
            DefaultSnackBar.currentChanged.connect(record);
            const row = list.itemAtIndex(1);
            verify(row !== null);
            mousePress(row, 50, 10);
            wait(1200);
            mouseRelease(row, 50, 10);
            const rule = "\u2500".repeat(22);
            tryVerify(() => TestSupport.clipboardText() !== "", 2000);
            compare(TestSupport.clipboardText(), "📋 Error Log\n" + rule + "\n🕒 Time:\n2025-03-07T10:00:01.000\n\n💬 Message:\nsecond\n\n🧵 Trace:\nNo trace");
            tryVerify(() => notices.includes("Error Log Copied to Clipboard"), 2000);
            DefaultSnackBar.currentChanged.disconnect(record);

            // "Clear Logs" empties the list.
            const clear = findChild(view, "clearLogs");
            mouseClick(clear);
            tryCompare(list, "count", 0, 3000);
            const empty = findChild(view, "emptyText");
            tryCompare(empty, "visible", true, 3000);
            compare(TestSupport.readLogs().length, 0);
            // Again on an empty log: still "No logs found".
            mouseClick(clear);
            wait(200);
            verify(empty.visible);
            closeSheet(version);
        }

        function test_empty_log_reads_no_logs_found() {
            const version = createTemporaryObject(versionComponent, root);
            tapTimes(version, 5, 30);
            tryCompare(version.sheet, "opened", true, 3000);
            const view = version.sheet.view;
            tryCompare(view.model, "loaded", true, 3000);
            const empty = findChild(view, "emptyText");
            verify(empty.visible);
            compare(empty.text, "No logs found");
            closeSheet(version);
        }
    }
}
