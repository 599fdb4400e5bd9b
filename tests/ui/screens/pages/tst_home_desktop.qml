import QtQuick
import QtTest
import Norvane
import Norvane.Services
import Norvane.TestSupport

Item {
    id: root

    width: 1600
    height: 900

    Component {
        id: homePageComponent

        HomePage {
            width: 1600
            height: 900
            screenName: "norvane_node"
            thumbnail: TestSupport.fixtureUrl("avatar.png")
        }
    }

    Component {
        id: homeViewComponent

        HomeView {
            width: 1200
            height: 800
            screenName: "norvane_node"
            nodeState: NodeState {}
        }
    }

    TestCase {
        name: "HomeDesktop"
        when: windowShown

        function init() {
            Session.reset();
            Node.reset();
            DefaultSnackBar.displayDuration = 100;
            DefaultSnackBar.fadeDuration = 10;
        }

        function test_forms_around_750() {
            const view = createTemporaryObject(homeViewComponent, root, {
                windowWidth: 749
            });
            verify(!view.desktop);
            verify(view.form.uptime !== undefined); // the narrow form
            view.windowWidth = 750;
            verify(view.desktop);
            verify(view.form.menus !== undefined);
        }

        function test_side_bar_around_1000() {
            const view = createTemporaryObject(homeViewComponent, root, {
                windowWidth: 1000
            });
            waitForRendering(view);
            compare(findChild(view.form, "sideBar").width, 250);
            view.windowWidth = 1001;
            waitForRendering(view);
            compare(findChild(view.form, "sideBar").width, 400);
        }

        function test_menu_selection() {
            const view = createTemporaryObject(homeViewComponent, root, {
                windowWidth: 1200
            });
            const form = view.form;
            const dashboard = findChild(form, "menu1");
            const history = findChild(form, "menu2");
            compare(findChild(form, "headerTitle").text, "Dashboard");
            verify(dashboard.isActive);
            verify(form.page.homeState !== undefined); // the dashboard

            mouseClick(history);
            compare(findChild(form, "headerTitle").text, "Reward History");
            verify(history.isActive);
            verify(!dashboard.isActive);
            compare(history.tint, AppColors.accentYellow);
            compare(dashboard.tint, Qt.color("white"));
            verify(form.page.rows !== undefined); // the history view

            mouseClick(dashboard);
            compare(findChild(form, "headerTitle").text, "Dashboard");
            verify(form.page.homeState !== undefined);

            // A switch to the narrow form and back starts again on "Dashboard".
            mouseClick(history);
            view.windowWidth = 700;
            view.windowWidth = 1200;
            compare(findChild(view.form, "headerTitle").text, "Dashboard");
        }

        function test_settings_page_reaches_the_profile_settings() {
            Settings.keepRunningInTray = false;
            StartAtLogin.enabled = false;
            Tray.available = true;
            const view = createTemporaryObject(homeViewComponent, root, {
                windowWidth: 1200
            });
            const form = view.form;
            mouseClick(findChild(form, "menu4"));
            compare(findChild(form, "headerTitle").text, "Settings");
            const page = form.page;
            verify(findChild(page, "resumeNodeSwitch") !== null);
            const tray = findChild(page, "keepInTraySwitch");
            const login = findChild(page, "startAtLoginSwitch");
            verify(!findChild(page, "noTrayNote").visible);
            mouseClick(tray);
            compare(Settings.keepRunningInTray, true);
            mouseClick(login);
            compare(StartAtLogin.enabled, true);
            mouseClick(login);
            compare(StartAtLogin.enabled, false);

            // Without a tray the setting cannot be changed, and a note says why.
            Tray.available = false;
            verify(!tray.enabled);
            verify(findChild(page, "noTrayNote").visible);
            mouseClick(tray);
            compare(Settings.keepRunningInTray, true);
            Tray.available = true;
            Settings.keepRunningInTray = false;
        }

        function test_home_page_reactions() {
            const page = createTemporaryObject(homePageComponent, root);
            compare(Node.dataLoads, 1);
            Node.publish({
                snackbarMessage: "Can't connect to RPC Service"
            });
            compare(DefaultSnackBar.currentMessage, "Can't connect to RPC Service");
            tryCompare(DefaultSnackBar, "currentMessage", "", 3000);
            // A state without a notice shows none.
            Node.publish({
                internetPing: 40
            });
            compare(DefaultSnackBar.currentMessage, "");
            compare(DefaultSnackBar.pending, 0);

            // The switch reaches the controller; removal switches the node off, which is not
            // the user's switch (a node left on resumes after a restart).
            const dashboard = page.view.form.page;
            const onButton = findChild(dashboard, "onButton");
            mouseClick(onButton);
            compare(Node.activeCalls, [true]);
            page.destroy();
            tryCompare(Node, "viewSwitchOffs", 1);
            compare(Node.activeCalls, [true]);
        }
    }
}
