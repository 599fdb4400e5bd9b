import QtQuick
import QtTest
import Norvane
import Norvane.Services
import Norvane.TestSupport

Item {
    id: root

    width: 1200
    height: 860

    Component {
        id: homeViewComponent

        HomeView {
            width: 1200
            height: 800
            windowWidth: 1200
            screenName: "norvane_node"
            nodeState: NodeState {}
        }
    }

    Component {
        id: rowComponent

        ActivityRow {
            width: 800
            shares: [0.2, 0.16, 0.16, 0.48]
            textStyle: TextStyles.urbanistRegular(14)
            outcomeStyle: TextStyles.urbanistSemiBold(14)
        }
    }

    TestCase {
        name: "Activity"
        when: windowShown

        function init() {
            Session.reset();
            Node.reset();
            Activity.history.outcomeFilter = "";
            Activity.history.exportedTo = null;
            Activity.history.exportMessage = "";
        }

        function openOnDesktop() {
            const home = createTemporaryObject(homeViewComponent, root);
            const form = home.form;
            const reloads = Activity.history.reloads;
            mouseClick(findChild(form, "menu3"));
            compare(findChild(form, "headerTitle").text, "Activity");
            const page = form.page;
            tryVerify(() => page.table !== undefined);
            compare(Activity.history.reloads, reloads + 1);
            waitForRendering(page);
            return page;
        }

        function test_days_and_rows_on_the_desktop() {
            const page = openOnDesktop();
            compare(page.days.count, 2);
            tryCompare(page.table, "count", 5);
            const first = page.table.itemAtIndex(0);
            // The kind in words, the raw kind on hover.
            compare(first.cells[1], "Post");
            compare(first.tips[1], "TWITTER_POST");
            compare(findChild(first, "cell1").tip, "TWITTER_POST");
            compare(first.cells[2], "Rewarded");
            compare(first.cells[3], "+12.5 points");
            // A failed task shows its reason rather than its address.
            compare(page.table.itemAtIndex(1).cells[3], "The page did not load in time");
            verify(!findChild(page, "emptyText").visible);
        }

        function test_a_long_reason_takes_two_lines_and_shows_whole_on_hover() {
            const reason = "The page did not load in time because X answered every request with a "
                + "notice that this account must confirm its e-mail address before it can read more";
            const row = createTemporaryObject(rowComponent, root, {
                cells: ["15 Dec 10:00", "Page", "Abandoned", reason],
                tips: ["", "TWITTER_SEARCH", "", ""]
            });
            waitForRendering(row);
            const details = findChild(row, "cell3");
            compare(details.lineCount, 2);
            verify(details.truncated);
            compare(details.tip, reason);
            // A short cell has no tip of its own, a kind cell its raw kind.
            compare(findChild(row, "cell0").tip, "");
            compare(findChild(row, "cell1").tip, "TWITTER_SEARCH");
        }

        function test_filter_chips_set_the_outcome() {
            const page = openOnDesktop();
            mouseClick(findChild(page, "filter_abandoned"));
            compare(Activity.history.outcomeFilter, "abandoned");
            verify(findChild(page, "filter_abandoned").selected);
            verify(!findChild(page, "filter_all").selected);
            mouseClick(findChild(page, "filter_all"));
            compare(Activity.history.outcomeFilter, "");
        }

        function test_export_goes_to_the_chosen_file() {
            const page = openOnDesktop();
            const dialog = findChild(page, "saveDialog");
            verify(dialog !== null);
            dialog.selectedFile = "file:///tmp/chosen.csv";
            dialog.accepted();
            compare(String(Activity.history.exportedTo), "file:///tmp/chosen.csv");
            tryVerify(() => findChild(page, "exportMessage").visible);
        }
    }
}
