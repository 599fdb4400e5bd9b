import QtQuick
import QtTest
import Norvane
import Norvane.Services
import Norvane.TestSupport

Item {
    id: root

    width: 420
    height: 860

    Component {
        id: rootViewComponent

        RootView {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "HomeNarrow"
        when: windowShown

        function init() {
            Session.reset();
            Node.reset();
            Session.signedIn(TestSupport.fixtureUrl("avatar.png"));
        }

        function signedInRoot() {
            const view = createTemporaryObject(rootViewComponent, root);
            tryVerify(() => view.navigator.currentItem.signedIn);
            waitForRendering(view);
            return view;
        }

        function test_profile_switch_turns_resume_off_and_on() {
            Settings.resumeNodeAfterRestart = true;
            const view = signedInRoot();
            const stack = view.navigator;
            mouseClick(findChild(stack.currentItem.content, "avatar"));
            tryCompare(stack, "busy", false);
            const profile = stack.currentItem;
            tryVerify(() => findChild(profile, "resumeNodeSwitch") !== null);
            const toggle = findChild(profile, "resumeNodeSwitch");
            verify(toggle.checked);
            mouseClick(toggle);
            compare(Settings.resumeNodeAfterRestart, false);
            verify(!toggle.checked);
            mouseClick(toggle);
            compare(Settings.resumeNodeAfterRestart, true);
        }

        function test_profile_dashboard_and_back() {
            const view = signedInRoot();
            const stack = view.navigator;
            const home = stack.currentItem.content;
            verify(!home.view.desktop);
            mouseClick(findChild(home, "avatar"));
            compare(stack.depth, 2);
            tryCompare(stack, "busy", false);
            const profile = stack.currentItem;
            tryVerify(() => profile.content !== null);
            verify(findChild(profile, "principalId").visible);

            mouseClick(findChild(profile, "dashboardItem"));
            compare(stack.depth, 3);
            tryCompare(stack, "busy", false);
            const dashboard = stack.currentItem;
            verify(!findChild(dashboard, "rewardStatistic").visible);
            Node.publish({
                rewardHistories: [{
                        completeAt: TestSupport.localTime(2025, 3, 9, 11, 30),
                        reward: 0.5
                    }]
            });
            verify(findChild(dashboard, "rewardStatistic").visible);
            verify(!findChild(dashboard, "description").visible);

            mouseClick(findChild(dashboard, "closeButton"));
            tryCompare(stack, "depth", 2);
            tryCompare(stack, "busy", false);
            mouseClick(findChild(stack.currentItem, "closeButton"));
            tryCompare(stack, "depth", 1);
        }

        function test_profile_menu_opens_activity() {
            const view = signedInRoot();
            const stack = view.navigator;
            mouseClick(findChild(stack.currentItem.content, "avatar"));
            tryCompare(stack, "busy", false);
            const profile = stack.currentItem;
            tryVerify(() => findChild(profile, "activityItem") !== null);
            mouseClick(findChild(profile, "activityItem"));
            compare(stack.depth, 3);
            tryCompare(stack, "busy", false);
            tryCompare(stack.currentItem.view.table, "count", 5);
            mouseClick(findChild(stack.currentItem, "closeButton"));
            tryCompare(stack, "depth", 2);
        }

        function test_logout_from_profile_lands_on_sign_in() {
            const view = signedInRoot();
            const stack = view.navigator;
            mouseClick(findChild(stack.currentItem.content, "avatar"));
            compare(stack.depth, 2);
            tryCompare(stack, "busy", false);
            const profile = stack.currentItem;
            tryVerify(() => findChild(profile, "logoutItem") !== null);
            mouseClick(findChild(profile, "logoutItem"));
            verify(Session.calls.includes("logout"));
            tryCompare(stack, "depth", 1);
            verify(!stack.currentItem.signedIn);
            verify(findChild(stack.currentItem.content, "startButton") !== null);
            // The home page was removed, which switched the node off.
            tryCompare(Node, "viewSwitchOffs", 1);
            compare(Node.activeCalls, []);
        }

        function test_profile_follows_the_session() {
            const view = signedInRoot();
            const stack = view.navigator;
            mouseClick(findChild(stack.currentItem.content, "avatar"));
            tryCompare(stack, "busy", false);
            const profile = stack.currentItem;
            tryVerify(() => findChild(profile, "logoutItem") !== null);
            // Signed out without the logout action: the profile page shows the
            // sign-in page in its place.
            Session.publish({
                isLoggedIn: false
            });
            verify(!profile.signedIn);
            verify(findChild(profile.content, "startButton") !== null);
        }
    }
}
