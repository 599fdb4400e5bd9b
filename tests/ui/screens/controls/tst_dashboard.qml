import QtQuick
import QtTest
import Norvane
import Norvane.Services
import Norvane.TestSupport

Item {
    id: root

    width: 1600
    height: 1000

    QtObject {
        id: fakeState

        property bool isActive: false
        property bool waitingForNetwork: false
        property real balance: 0
        property real todaysEarnings: 0
        property real internetSpeed: 0
        property int internetPing: 0
        property var rewardHistories: []
        property int uptimeSinceOnSeconds: 0
        property int uptimeTodaySeconds: 0
    }

    Component {
        id: dashboardComponent

        DashboardView {
            width: 1200
            height: 1000
            homeState: fakeState
        }
    }

    Component {
        id: switchComponent

        WsConnectContainer {
            width: 300
            height: 44
        }
    }

    Component {
        id: mobileComponent

        HomeMobileView {
            width: 420
            height: 900
            screenName: "norvane_node"
            nodeState: fakeState
        }
    }

    Component {
        id: totalEarningComponent

        TotalEarning {
            width: 400
            balance: 1234.5
            internetSpeed: 12.3456
            internetPing: 35
            uptimeSeconds: 125
        }
    }

    Component {
        id: balanceContainerComponent

        DesktopBalanceContainer {
            width: 400
            balance: 0
            todaysEarnings: 0
            uptimeSinceOnSeconds: 0
            uptimeTodaySeconds: 0
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    TestCase {
        name: "Dashboard"
        when: windowShown

        function init() {
            fakeState.isActive = false;
            fakeState.waitingForNetwork = false;
            fakeState.balance = 0;
            fakeState.todaysEarnings = 0;
            fakeState.internetSpeed = 0;
            fakeState.internetPing = 0;
            fakeState.rewardHistories = [];
            fakeState.uptimeSinceOnSeconds = 0;
            fakeState.uptimeTodaySeconds = 0;
        }

        function texts(item, found) {
            found = found || [];
            if (item.text !== undefined && typeof item.text === "string")
                found.push(item.text);
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], found);
            return found;
        }

        function test_arrangement_around_1400() {
            const at1400 = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1400
            });
            const below = findChild(at1400, "statusBelow");
            verify(below.active);
            verify(!findChild(at1400, "statusBeside").active);
            compare(findChild(below.item, "switch").height, 44);
            // Full width under the two cards.
            compare(below.width, at1400.width);

            const at1401 = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1401
            });
            const beside = findChild(at1401, "statusBeside");
            verify(beside.active);
            verify(!findChild(at1401, "statusBelow").active);
            compare(findChild(beside.item, "switch").height, 30);
            // A third column of the same width as the cards.
            waitForRendering(at1401);
            const row = findChild(at1401, "balanceRow");
            fuzzyCompare(beside.width, (row.width - 16) / 3, 1);
        }

        function test_owed_rewards_are_counted() {
            const view = createTemporaryObject(dashboardComponent, root);
            const owed = findChild(view, "owedMints");
            verify(!owed.visible);
            Activity.history.owedMints = 1;
            verify(owed.visible);
            compare(owed.text, "1 reward is waiting to be minted");
            Activity.history.owedMints = 3;
            compare(owed.text, "3 rewards are waiting to be minted");
            Activity.history.owedMints = 0;
            verify(!owed.visible);
        }

        function test_badge_and_switch_follow_the_node() {
            fakeState.internetSpeed = 12.3456;
            fakeState.internetPing = 35;
            const view = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1400
            });
            const status = findChild(view, "statusBelow").item;
            const badge = findChild(status, "statusBadge");
            const toggle = findChild(status, "switch");
            compare(badge.text, "Disconnected");
            compare(badge.color, AppColors.negativeOrange);
            compare(findChild(toggle, "offButton").color, AppColors.negativeOrange);
            compare(findChild(toggle, "onButton").color, AppColors.panelDark);
            compare(findChild(toggle, "onButton").textColor, AppColors.positiveGreen);

            fakeState.isActive = true;
            compare(badge.text, "Connected");
            compare(badge.color, AppColors.positiveGreen);
            compare(findChild(toggle, "onButton").color, AppColors.positiveGreen);
            compare(findChild(toggle, "onButton").textColor, AppColors.panelDark);
            compare(findChild(toggle, "offButton").color, AppColors.panelDark);
            compare(findChild(toggle, "offButton").textColor, AppColors.negativeOrange);

            compare(findChild(status, "speedText").value, "12.35Mbps");
            compare(findChild(status, "speedText").label, "Network Quality: ");
            compare(findChild(status, "pingText").value, "35ms");
        }

        function test_waiting_for_the_network_in_every_layout() {
            fakeState.waitingForNetwork = true;
            for (const width of [1400, 1401]) {
                const view = createTemporaryObject(dashboardComponent, root, {
                    windowWidth: width
                });
                const status = findChild(view, width > 1400 ? "statusBeside" : "statusBelow").item;
                const badge = findChild(status, "statusBadge");
                compare(badge.text, "Offline: waiting for the network", "width " + width);
                compare(badge.color, AppColors.mutedGrey);
                // Still switched on in the user's sense.
                compare(findChild(findChild(status, "switch"), "onButton").color, AppColors.positiveGreen);
                fakeState.waitingForNetwork = false;
                compare(badge.text, "Disconnected");
                fakeState.waitingForNetwork = true;
            }
            const narrow = createTemporaryObject(mobileComponent, root);
            const line = findChild(narrow, "offlineText");
            verify(line.visible);
            compare(line.text, "Offline: waiting for the network");
            compare(findChild(findChild(narrow, "switch"), "onButton").color, AppColors.positiveGreen);
            fakeState.waitingForNetwork = false;
            verify(!line.visible);
        }

        // The status line with "Try now" while the node reconnects, in both layouts.
        function test_reconnecting_in_every_layout() {
            StatusLine.text = "The network refused the connection (503). Trying again in 40 s";
            StatusLine.reconnecting = true;
            StatusLine.tryNowCalls = 0;
            const wide = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1400
            });
            const status = findChild(wide, "statusBelow").item;
            compare(findChild(status, "statusBadge").text, "Reconnecting");
            compare(findChild(status, "statusLineText").text, StatusLine.text);
            // Still switched on in the user's sense.
            compare(findChild(findChild(status, "switch"), "onButton").color, AppColors.positiveGreen);
            const narrow = createTemporaryObject(mobileComponent, root);
            compare(findChild(narrow, "statusLineText").text, StatusLine.text);
            for (const view of [status, narrow]) {
                const tryNow = findChild(view, "tryNowButton");
                verify(tryNow.visible);
                mouseClick(tryNow);
            }
            compare(StatusLine.tryNowCalls, 2);
            StatusLine.reconnecting = false;
            StatusLine.text = "Waiting for the next task";
            verify(!findChild(status, "tryNowButton").visible);
            compare(findChild(narrow, "statusLineText").text, "Waiting for the next task");
        }

        function test_the_x_badge_follows_the_x_session() {
            const view = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1400
            });
            const badge = findChild(findChild(view, "statusBelow").item, "xBadge");
            compare(badge.text, "Connected");
            XSession.paused = true;
            XSession.needsSignIn = true;
            compare(badge.text, "Sign-in needed");
            compare(badge.color, AppColors.negativeOrange);
            XSession.needsSignIn = false;
            compare(badge.text, "Rate-limited");
            XSession.paused = false;
            compare(badge.text, "Connected");
            compare(badge.color, AppColors.positiveGreen);
        }

        function test_both_halves_take_taps_in_every_state() {
            const toggle = createTemporaryObject(switchComponent, root, {
                isActive: true
            });
            const calls = [];
            toggle.activeChanged.connect(active => calls.push(active));
            mouseClick(findChild(toggle, "onButton"));
            mouseClick(findChild(toggle, "offButton"));
            toggle.isActive = false;
            mouseClick(findChild(toggle, "offButton"));
            compare(calls, [true, false, false]);
        }

        function test_amounts_before_data_and_uptime() {
            const view = createTemporaryObject(dashboardComponent, root, {
                windowWidth: 1600
            });
            waitForRendering(view);
            const shown = texts(view);
            compare(shown.filter(t => t === "0").length, 2);
            verify(shown.includes("Uptime: D:00 H:00 M:00"));
            verify(shown.includes("Uptime today: D:00 H:00 M:00"));
            verify(!findChild(view, "rewardStatistic").visible);

            fakeState.isActive = true;
            fakeState.balance = 1234.5;
            fakeState.uptimeSinceOnSeconds = 90061;
            fakeState.uptimeTodaySeconds = 3725;
            fakeState.rewardHistories = [{
                    completeAt: TestSupport.localTime(2025, 3, 9, 11, 30),
                    reward: 0.5
                }];
            const after = texts(view);
            verify(after.includes("1,234.50"));
            verify(after.includes("Uptime: D:01 H:01 M:01"));
            verify(after.includes("Uptime today: D:00 H:01 M:02"));
            verify(findChild(view, "rewardStatistic").visible);
        }

        function test_narrow_cards() {
            const card = createTemporaryObject(totalEarningComponent, root);
            compare(card.color, AppColors.accentYellow);
            compare(findChild(card, "uptimeText").value, "D:00 H:00 M:02");
            compare(findChild(card, "speedText").value, "12.35Mbps");
            compare(findChild(card, "pingText").value, "35ms");
            verify(texts(card).includes("1,234.50"));

            const balance = createTemporaryObject(balanceContainerComponent, root, {
                y: 300
            });
            compare(balance.height, 517);
            const shown = texts(balance);
            verify(shown.includes("Uptime: 0 days, 0 hrs, 0 mins"));
            verify(shown.includes("Uptime today: 0 days, 0 hrs, 0 mins"));
            balance.uptimeSinceOnSeconds = 10 * 86400 + 11 * 3600 + 16 * 60 + 59;
            balance.uptimeTodaySeconds = 2 * 3600 + 5 * 60;
            compare(findChild(balance, "uptimeSinceOn").text, "Uptime: 10 days, 11 hrs, 16 mins");
            compare(findChild(balance, "uptimeToday").text, "Uptime today: 0 days, 2 hrs, 5 mins");
            compare(shown.filter(t => t === "0").length, 2);
            verify(shown.includes("Device Type:Only Node Ver."));
            verify(shown.includes("1.00x"));
        }

        function test_narrow_uptime_follows_the_taps() {
            const view = createTemporaryObject(mobileComponent, root);
            const calls = [];
            view.activeChanged.connect(active => calls.push(active));
            waitForRendering(view);
            const toggle = findChild(view, "switch");
            compare(view.uptime.uptimeSeconds, 0);
            mouseClick(findChild(toggle, "onButton"));
            tryVerify(() => view.uptime.uptimeSeconds >= 1, 3000);
            // A second "On" keeps counting from where it was.
            const before = view.uptime.uptimeSeconds;
            mouseClick(findChild(toggle, "onButton"));
            tryVerify(() => view.uptime.uptimeSeconds >= before + 1, 3000);
            verify(view.uptime.uptimeSeconds >= 2);
            mouseClick(findChild(toggle, "offButton"));
            compare(view.uptime.uptimeSeconds, 0);
            wait(1300);
            compare(view.uptime.uptimeSeconds, 0);
            compare(calls, [true, true, false]);
        }
    }
}
