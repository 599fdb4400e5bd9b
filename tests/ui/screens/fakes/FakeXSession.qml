pragma Singleton
import QtQuick

// The X session health as the screens see it, set by the tests; it counts the
// banner's sign-in requests.
QtObject {
    property bool paused: false
    property bool needsSignIn: false
    property string bannerText: ""
    property int signInRequests: 0

    function signInAgain() {
        signInRequests += 1;
    }
}
