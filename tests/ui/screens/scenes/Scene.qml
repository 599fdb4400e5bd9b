import QtQuick
import Norvane
import Norvane.Services
import Norvane.TestSupport

// A window-sized root view with the fake controllers; `ready` once the scene's steps
// have run and the screen has settled.
Item {
    id: scene

    property bool signedIn: true
    property int historyDays: 14
    property bool ready: false
    readonly property alias root: rootView
    readonly property alias sample: sample

    // Runs after the root view exists; gives the scene's own steps.
    signal prepare

    SceneData {
        id: sample
    }

    RootView {
        id: rootView

        anchors.fill: parent
    }

    // The first item below `item` with that object name.
    function find(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        const children = item.children || [];
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], name);
            if (found)
                return found;
        }
        return item.contentItem && item.contentItem !== item ? find(item.contentItem, name) : null;
    }

    Component.onCompleted: {
        if (signedIn) {
            Session.signedIn(TestSupport.fixtureUrl("avatar.png"));
            Node.publish(sample.nodeValues(historyDays));
        }
        steps.start();
    }

    Timer {
        id: steps

        interval: 400
        onTriggered: {
            scene.prepare();
            settle.start();
        }
    }

    Timer {
        id: settle

        interval: 600
        onTriggered: scene.ready = true
    }
}
