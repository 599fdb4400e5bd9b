import QtQuick
import QtTest
import Norvane
import Norvane.Services

// The banner of a paused scraping on the dashboard of both layouts: hidden while X
// serves its pages, with the sign-in button after a sign-out or a lock, without it
// during a rate limit.
Item {
    id: root

    width: 1600
    height: 1000

    QtObject {
        id: fakeState

        property bool isActive: true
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
            windowWidth: 1600
            homeState: fakeState
        }
    }

    Component {
        id: mobileComponent

        HomeMobileView {
            width: 420
            height: 900
            nodeState: fakeState
        }
    }

    TestCase {
        name: "XSessionBanner"
        when: windowShown

        function init() {
            XSession.paused = false;
            XSession.needsSignIn = false;
            XSession.bannerText = "";
            XSession.signInRequests = 0;
        }

        function test_sign_in_banner_in_both_layouts_data() {
            return [{
                    tag: "desktop",
                    component: dashboardComponent
                }, {
                    tag: "narrow",
                    component: mobileComponent
                }];
        }

        function test_sign_in_banner_in_both_layouts(data) {
            const view = createTemporaryObject(data.component, root);
            const banner = findChild(view, "xSessionBanner");
            verify(!banner.visible);
            compare(banner.height, 0);

            XSession.bannerText = "X needs you to sign in again";
            XSession.needsSignIn = true;
            XSession.paused = true;
            waitForRendering(view);
            verify(banner.visible);
            verify(banner.height > 0);
            compare(findChild(banner, "bannerText").text, "X needs you to sign in again");
            const button = findChild(banner, "signInButton");
            verify(button.visible);
            mouseClick(button);
            compare(XSession.signInRequests, 1);

            XSession.paused = false;
            verify(!banner.visible);
        }

        function test_rate_limit_has_no_button() {
            const view = createTemporaryObject(dashboardComponent, root);
            const banner = findChild(view, "xSessionBanner");
            XSession.bannerText = "X is limiting requests for now; scraping resumes at 14:35";
            XSession.paused = true;
            waitForRendering(view);
            verify(banner.visible);
            compare(findChild(banner, "bannerText").text, XSession.bannerText);
            verify(!findChild(banner, "signInButton").visible);
        }
    }
}
