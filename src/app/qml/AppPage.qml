import QtQuick
import Norvane
import Norvane.Services

// The root page: the sign-in flow until a whole session exists (identity and X
// account), the home shell from then on.
Item {
    id: page

    readonly property bool signedIn: Session.isLoggedIn && Session.hasTwitter
    readonly property Item content: loader.item

    Component.onCompleted: Session.start()

    Connections {
        target: Session

        function onNotice(message) {
            DefaultSnackBar.showToastMsg(page, message);
        }
    }

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: page.signedIn ? homePage : signInPage
    }

    Component {
        id: signInPage

        AuthInternetIdentityPage {}
    }

    Component {
        id: homePage

        HomePage {
            screenName: Session.twitterScreenName
            thumbnail: Session.twitterThumbnail
            onLogout: Session.logout()
        }
    }
}
