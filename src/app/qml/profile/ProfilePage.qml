import QtQuick
import Norvane
import Norvane.Services

// The narrow form's profile page, following the session: the profile while signed in
// with an X account, the sign-in page in its place otherwise.
Rectangle {
    id: page

    objectName: "profilePage"

    readonly property bool signedIn: Session.isLoggedIn && Session.hasTwitter
    readonly property Item content: loader.item

    color: "black"

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: page.signedIn ? profile : signIn
    }

    Component {
        id: profile

        ProfileView {
            screenName: Session.twitterScreenName
            thumbnail: Session.twitterThumbnail
            principalId: Session.principalId
            resumeNodeAfterRestart: Settings.resumeNodeAfterRestart
            onLogout: logoutConfirmation.ask()
            onResumeNodeAfterRestartToggled: resume => Settings.resumeNodeAfterRestart = resume
        }
    }

    LogoutConfirmation {
        id: logoutConfirmation

        onConfirmed: Session.logout()
    }

    Component {
        id: signIn

        AuthInternetIdentityPage {}
    }
}
