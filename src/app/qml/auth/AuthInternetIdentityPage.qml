import QtQuick
import Norvane
import Norvane.Services

// The sign-in page: its view's "Start" signs in with the device identity; each new
// successLoginIID opens the X link page. While the page exists it follows incoming
// deep links and signs in with the delegation they carry, the start-up link first.
AuthInternetIdentityView {
    id: page

    // The source of incoming deep links: an object with the signal
    // linkReceived(url) and, optionally, errorOccurred(message).
    property QtObject deepLinks: typeof DeepLinks !== "undefined" ? DeepLinks : null

    onStart: Session.signIn()

    // Giving up a saved sign-in whose key file is damaged is asked first.
    offerFreshStart: !!Session.damagedKeyFile
    onStartAfresh: freshStartQuestion.visible = true

    FreshStartQuestion {
        id: freshStartQuestion

        anchors.fill: parent
        z: 100
        visible: false
        keyFile: Session.damagedKeyFile
        onConfirmed: {
            visible = false;
            Session.startAfresh();
        }
        onCancelled: visible = false
    }

    // A link the client was started with signs in once, as if it had just arrived.
    Component.onCompleted: {
        if (page.deepLinks && page.deepLinks.takeInitialLink) {
            const link = page.deepLinks.takeInitialLink();
            if (link)
                Session.signInWithLink(link);
        }
    }

    Connections {
        target: Session

        function onStateChanged() {
            if (Session.appAction === States.AppAction.successLoginIID && Navigation.stack)
                Navigation.stack.push(Qt.resolvedUrl("AuthXPage.qml"));
        }
    }

    Connections {
        target: page.deepLinks
        ignoreUnknownSignals: true

        function onLinkReceived(url) {
            Session.signInWithLink(url);
        }

        function onErrorOccurred(message) {
            ScreenLog.error("Error occurred while listening to deep links: " + message);
        }
    }
}
