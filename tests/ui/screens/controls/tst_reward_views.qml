import QtQuick
import QtTest
import QtQuick.Controls.Basic
import Norvane
import Norvane.TestSupport

Item {
    id: root

    width: 1600
    height: 900

    function threeDays() {
        return [
            {
                completeAt: TestSupport.localTime(2025, 3, 7, 9, 0),
                reward: 3.2,
                jobID: "job-1",
                state: "COMPLETED"
            },
            {
                completeAt: TestSupport.localTime(2025, 3, 7, 18, 0),
                reward: 1.3,
                jobID: "job-2",
                state: "completed"
            },
            {
                completeAt: TestSupport.localTime(2025, 3, 8, 0, 0),
                reward: 0,
                jobID: "-",
                state: "-"
            },
            {
                completeAt: TestSupport.localTime(2025, 3, 9, 11, 30),
                reward: 0.5,
                jobID: "job-3",
                state: ""
            }
        ];
    }

    Component {
        id: statisticComponent

        DesktopRewardStatistic {
            width: 1000
            histories: []
        }
    }

    Component {
        id: historyComponent

        DesktopRewardHistoryView {
            width: 1000
            height: 600
        }
    }

    QtObject {
        id: fakeState

        property var rewardHistories: []
    }

    TestCase {
        name: "RewardViews"
        when: windowShown

        function barItems(chart) {
            const items = [];
            for (let i = 0; i < chart.bars.count; ++i)
                items.push(chart.bars.itemAt(i));
            return items;
        }

        function test_three_days_give_three_bars() {
            const panel = createTemporaryObject(statisticComponent, root, {
                histories: root.threeDays()
            });
            compare(panel.height, 517);
            const chart = panel.chart;
            compare(chart.model.count, 3);
            const bars = barItems(chart);
            compare(bars.map(b => b.dayText), ["07-03", "08-03", "09-03"]);
            compare(bars.map(b => b.numberText), ["4.50", "", "0.50"]);
            // Number labels only above bars with a total above 0.
            compare(findChild(bars[1], "numberLabel").visible, false);
            verify(findChild(bars[0], "numberLabel").visible);
            // The tallest bar reaches the top value; the others scale to it.
            tryCompare(bars[0], "barHeight", chart.plotHeight);
            compare(bars[1].barHeight, 0);
            fuzzyCompare(bars[2].barHeight, chart.plotHeight * 0.5 / 4.5, 0.01);
            // 44 per bar, 20-wide rods.
            compare(bars[1].x, 44);
            compare(chart.flickable.contentWidth, 132);
        }

        function test_bars_are_kept_and_grow_when_the_history_changes() {
            const panel = createTemporaryObject(statisticComponent, root, {
                histories: root.threeDays()
            });
            const chart = panel.chart;
            const bar = chart.bars.itemAt(2);
            const rod = findChild(bar, "rod");
            tryCompare(rod, "height", bar.barHeight);
            const days = root.threeDays();
            days[3].reward = 4.5;
            panel.histories = days;
            // The same bar grows to its new height over 150 ms instead of being rebuilt.
            verify(chart.bars.itemAt(2) === bar);
            fuzzyCompare(bar.barHeight, chart.plotHeight, 0.01);
            verify(rod.height < bar.barHeight);
            tryCompare(rod, "height", bar.barHeight, 1000);
            const segments = Array.from(rod.children).filter(child => child.visible && child.height > 0);
            verify(segments.length > 0);
            fuzzyCompare(Math.max(...segments.map(s => s.y + s.height)) - Math.min(...segments.map(s => s.y)), rod.height, 0.5);
        }

        function test_thirty_bars_scroll_sideways() {
            const days = [];
            for (let d = 1; d <= 30; ++d)
                days.push({
                    completeAt: TestSupport.localTime(2025, 4, d, 8, 0),
                    reward: d
                });
            const panel = createTemporaryObject(statisticComponent, root, {
                width: 900,
                histories: days
            });
            const flickable = panel.chart.flickable;
            compare(flickable.contentWidth, 1320);
            verify(flickable.width < 1320);
            const scrollbar = findChild(flickable, "scrollbar");
            verify(scrollbar.visible);
            compare(scrollbar.policy, ScrollBar.AlwaysOn);
            compare(scrollbar.height, 10);
            // Dragging the thumb scrolls the chart.
            waitForRendering(flickable);
            mouseDrag(scrollbar, 10, 5, 300, 0);
            tryVerify(() => flickable.contentX > 0, 2000);
        }

        function test_legend_and_description() {
            const narrow = createTemporaryObject(statisticComponent, root, {
                histories: root.threeDays(),
                windowWidth: 1350
            });
            verify(!findChild(narrow, "legend").visible);
            verify(findChild(narrow, "description").visible);
            const wide = createTemporaryObject(statisticComponent, root, {
                histories: root.threeDays(),
                windowWidth: 1351,
                showDescription: false
            });
            verify(findChild(wide, "legend").visible);
            verify(!findChild(wide, "description").visible);
        }

        function test_history_table_newest_first_taken_once() {
            fakeState.rewardHistories = root.threeDays();
            const view = createTemporaryObject(historyComponent, root, {
                nodeState: fakeState
            });
            compare(view.rows.length, 4);
            compare(view.rows[0], ["09.03.2025 11:30:00", "job-3", "0.500", ""]);
            compare(view.rows[1], ["08.03.2025 00:00:00", "-", "0.000", "-"]);
            compare(view.rows[2][3], "Completed");
            compare(view.rows[3], ["07.03.2025 09:00:00", "job-1", "3.200", "Completed"]);
            tryCompare(view.table, "count", 4);
            // Later histories do not change the open page.
            fakeState.rewardHistories = [];
            compare(view.rows.length, 4);
            verify(!findChild(view, "noRewards").visible);
        }

        function test_no_rewards_yet() {
            // A fresh account: only the placeholder row of today, which stays in the table.
            fakeState.rewardHistories = [root.threeDays()[2]];
            const fresh = createTemporaryObject(historyComponent, root, {
                nodeState: fakeState
            });
            compare(fresh.rows.length, 1);
            compare(fresh.rows[0].slice(1), ["-", "0.000", "-"]);
            verify(findChild(fresh, "noRewards").visible);
            // Before the first load: no rows at all.
            fakeState.rewardHistories = [];
            const empty = createTemporaryObject(historyComponent, root, {
                nodeState: fakeState
            });
            tryCompare(empty.table, "count", 0);
            verify(findChild(empty, "noRewards").visible);
        }
    }
}
