import QtQuick
import Norvane.Services

// The sign-in page while the store's key file is damaged, with the question "Start
// afresh…" asks.
Scene {
    width: 1280
    height: 720
    signedIn: false

    onPrepare: {
        Session.publish({ damagedKeyFile: "/home/user/.local/share/norvanenetwork/norvanenetwork/secure_storage.key" });
        const offer = find(root, "startAfreshButton");
        offer.tap();
    }
}
