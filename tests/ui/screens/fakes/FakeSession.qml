pragma Singleton
import QtQuick
import Norvane

// The session controller as the screens see it, driven by the tests: publish() sets
// state values and notifies once; the actions are recorded in `calls`.
QtObject {
    property int status: States.RequestStatus.initial
    property int appAction: States.AppAction.none
    property bool isLoggedIn: false
    property bool hasTwitter: false
    property string principalId: ""
    property string twitterAuthUrl: ""
    property string twitterScreenName: ""
    property string twitterUserName: ""
    property string twitterThumbnail: ""
    property string damagedKeyFile: ""
    property var calls: []
    property var links: []

    signal stateChanged
    signal notice(string message)

    function publish(values) {
        for (const key in values)
            this[key] = values[key];
        stateChanged();
    }

    function reset() {
        status = States.RequestStatus.initial;
        appAction = States.AppAction.none;
        isLoggedIn = false;
        hasTwitter = false;
        principalId = "";
        twitterAuthUrl = "";
        twitterScreenName = "";
        twitterUserName = "";
        twitterThumbnail = "";
        damagedKeyFile = "";
        calls = [];
        links = [];
    }

    function signedIn(thumbnail) {
        publish({
            status: States.RequestStatus.success,
            appAction: States.AppAction.none,
            isLoggedIn: true,
            hasTwitter: true,
            principalId: "2vxsx-fae",
            twitterScreenName: "norvane_node",
            twitterUserName: "Norvane Node",
            twitterThumbnail: thumbnail || ""
        });
    }

    function record(name) {
        calls = calls.concat([name]);
    }

    function start() {
        record("start");
    }
    function signIn() {
        record("signIn");
    }
    function signInWithLink(url) {
        record("signInWithLink");
        links = links.concat([String(url)]);
    }
    function startAfresh() {
        record("startAfresh");
    }
    function linkTwitter() {
        record("linkTwitter");
    }
    function finishTwitterLink(url) {
        record("finishTwitterLink");
    }
    // As the controller does: signed out with successLogout, then action none.
    function logout() {
        record("logout");
        publish({
            appAction: States.AppAction.successLogout,
            isLoggedIn: false,
            hasTwitter: false,
            principalId: "",
            twitterScreenName: "",
            twitterThumbnail: ""
        });
        publish({
            appAction: States.AppAction.none
        });
    }
}
