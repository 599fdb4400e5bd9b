import QtQuick
import QtTest
import Norvane
import Norvane.Services
import Norvane.TestSupport

Item {
    id: root

    width: 1280
    height: 720

    Component {
        id: rootViewComponent

        RootView {
            anchors.fill: parent
        }
    }

    QtObject {
        id: links

        signal linkReceived(url url)
        signal errorOccurred(string message)
    }

    QtObject {
        id: loginWindow

        property var opened: []

        function open(url) {
            opened = opened.concat([url]);
        }
    }

    TestCase {
        name: "SignInPages"
        when: windowShown

        function init() {
            Session.reset();
            Node.reset();
        }

        // "Start afresh…" only while the key file is damaged, and only after the question.
        function test_start_afresh_is_asked_first() {
            const view = createTemporaryObject(rootViewComponent, root);
            const signIn = view.navigator.currentItem.content;
            const offer = findChild(signIn, "startAfreshButton");
            verify(!offer.visible);
            Session.publish({ damagedKeyFile: "/home/u/.local/share/secure_storage.key" });
            verify(offer.visible);
            waitForItemPolished(offer.parent);
            mouseClick(offer);
            const cancel = findChild(signIn, "cancelFreshStartButton");
            verify(cancel.visible);
            mouseClick(cancel);
            verify(!cancel.visible);
            compare(Session.calls, ["start"]);
            mouseClick(offer);
            mouseClick(findChild(signIn, "confirmFreshStartButton"));
            compare(Session.calls, ["start", "startAfresh"]);
        }

        function test_sign_in_until_whole_session() {
            const view = createTemporaryObject(rootViewComponent, root);
            const stack = view.navigator;
            compare(Session.calls, ["start"]);
            const signIn = stack.currentItem.content;
            verify(findChild(signIn, "startButton") !== null);
            mouseClick(findChild(signIn, "startButton"));
            compare(Session.calls, ["start", "signIn"]);

            // Each new successLoginIID pushes one X link page.
            Session.publish({
                appAction: States.AppAction.successLoginIID,
                principalId: "2vxsx-fae"
            });
            compare(stack.depth, 2);
            verify(findChild(stack.currentItem, "connectButton") !== null);
            Session.publish({
                appAction: States.AppAction.successLoginIID,
                principalId: "aaaaa-aa"
            });
            compare(stack.depth, 3);
            tryCompare(stack, "busy", false);

            // requestTwitterLogin opens the login window on the authorisation page.
            const xPage = stack.currentItem;
            xPage.loginWindow = loginWindow;
            mouseClick(findChild(xPage, "connectButton"));
            compare(Session.calls[Session.calls.length - 1], "linkTwitter");
            Session.publish({
                appAction: States.AppAction.requestTwitterLogin,
                twitterAuthUrl: "http://127.0.0.1:1/oauth/authorize?oauth_token=t"
            });
            compare(loginWindow.opened, ["http://127.0.0.1:1/oauth/authorize?oauth_token=t"]);
            compare(stack.depth, 3);

            // successLoginTwitter leaves no sign-in page: the root page shows home.
            Session.publish({
                appAction: States.AppAction.successLoginTwitter,
                isLoggedIn: true,
                hasTwitter: true,
                twitterScreenName: "norvane_node"
            });
            tryCompare(stack, "depth", 1);
            verify(stack.currentItem.signedIn);
            tryVerify(() => stack.currentItem.content.view !== undefined);
            compare(Node.dataLoads, 1);
        }

        function test_deep_links_followed_while_the_sign_in_page_exists() {
            const view = createTemporaryObject(rootViewComponent, root);
            const signIn = view.navigator.currentItem.content;
            signIn.deepLinks = links;
            links.linkReceived("norvane://auth?del=%7B%7D");
            compare(Session.links, ["norvane://auth?del=%7B%7D"]);

            TestSupport.clearLogs();
            links.errorOccurred("stream closed");
            tryVerify(() => TestSupport.readLogs().some(r => r.message === "Error occurred while listening to deep links: stream closed"), 5000);

            // Once signed in the sign-in page is gone and links are not followed.
            Session.signedIn("");
            tryVerify(() => view.navigator.currentItem.signedIn);
            links.linkReceived("norvane://auth?del=x");
            compare(Session.links.length, 1);
        }

        function test_session_notice_shows_as_a_toast() {
            const durations = [DefaultSnackBar.displayDuration, DefaultSnackBar.fadeDuration];
            DefaultSnackBar.displayDuration = 100;
            DefaultSnackBar.fadeDuration = 10;
            createTemporaryObject(rootViewComponent, root);
            Session.notice("The saved session could not be read");
            compare(DefaultSnackBar.currentMessage, "The saved session could not be read");
            tryCompare(DefaultSnackBar, "currentMessage", "", 3000);
            [DefaultSnackBar.displayDuration, DefaultSnackBar.fadeDuration] = durations;
        }
    }
}
