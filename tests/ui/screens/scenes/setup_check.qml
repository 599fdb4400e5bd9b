import Norvane.Services

// The narrow profile page with the setup check's results: passes, a warning, a failure.
Scene {
    width: 420
    height: 1500
    onPrepare: {
        Doctor.results = [
            {
                verdict: "PASS",
                name: "clock",
                detail: "this computer's clock agrees with the IC's certified time",
                nextStep: ""
            },
            {
                verdict: "PASS",
                name: "chain",
                detail: "the chain (id 10143) answers; the funding account 0x5B38Da6a701c568545dCfcB03FcB875f56beddC4 holds 9,999.8765 MON",
                nextStep: ""
            },
            {
                verdict: "WARN",
                name: "disk space",
                detail: "900 MB free in /home/user/.local/share/norvanenetwork/norvanenetwork (less than 1 GB)",
                nextStep: ""
            },
            {
                verdict: "FAIL",
                name: "X session",
                detail: "the browser profile is not signed in to X: sign in from the profile screen",
                nextStep: "Open the client's window and link the X account again: sign in to X in its login window."
            }
        ];
        Doctor.summary = "2 passed, 1 failed: X session; 1 warning: disk space";
        root.navigator.push(Qt.resolvedUrl("qrc:/qt/qml/Norvane/qml/profile/ProfilePage.qml"));
    }
}
