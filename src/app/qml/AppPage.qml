import QtQuick
import Norvane
import Norvane.Services

// Shows the sign-in flow until a whole session exists, the home shell from then on.
Item {
    id: page

    readonly property bool signedIn: Session.isLoggedIn && Session.hasTwitter

    Component.onCompleted: Session.start()

    Loader {
        anchors.fill: parent
        sourceComponent: page.signedIn ? homePage : signInPage
    }

    Component {
        id: signInPage

        SignInPlaceholderPage {}
    }

    Component {
        id: homePage

        HomePlaceholderPage {}
    }
}
