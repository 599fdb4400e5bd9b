import QtQuick
import Norvane
import Norvane.Services

// The X link page, pushed above the sign-in page. Its view's button asks for the X
// authorisation page; requestTwitterLogin opens the login window on it, and
// successLoginTwitter closes every page above the first.
AuthXView {
    id: page

    // The X login window: an object with open(url).
    property QtObject loginWindow: typeof TwitterLoginWindow !== "undefined" ? TwitterLoginWindow : null

    onConnect: Session.linkTwitter()

    Connections {
        target: Session

        function onStateChanged() {
            if (Session.appAction === States.AppAction.successLoginTwitter) {
                if (Navigation.stack)
                    Navigation.stack.pop(null);
            } else if (Session.appAction === States.AppAction.requestTwitterLogin && Session.twitterAuthUrl) {
                if (page.loginWindow)
                    page.loginWindow.open(Session.twitterAuthUrl);
            }
        }
    }
}
