import QtQuick
import QtQuick.Controls.Basic
import Norvane

// The desktop form from 750 wide on, the narrow form below; each switch starts the
// form afresh and carries the open page over: the narrow form's pages above the home
// screen close and the desktop form shows the same entry, and the desktop form's
// Activity, Settings and Profile open as the narrow form's pages.
Item {
    id: view

    property string screenName
    property string thumbnail
    property QtObject nodeState
    property string principalId
    property real windowWidth: Window.width
    readonly property bool desktop: ScreenLayout.isDesktop(windowWidth)
    readonly property Item form: loader.item
    // The desktop form's entry last shown.
    property int desktopEntry: 1

    signal logout
    signal activeChanged(bool active)

    onDesktopChanged: carryOverPage()

    function carryOverPage() {
        const stack = Navigation.stack;
        if (!stack)
            return;
        if (desktop && stack.depth > 1) {
            const narrowPages = {
                "mobileDashboard": 1,
                "activityPage": 3,
                "profilePage": 5
            };
            const entry = narrowPages[stack.currentItem ? stack.currentItem.objectName : ""] || 0;
            stack.pop(null, StackView.Immediate);
            if (entry)
                Qt.callLater(() => {
                    if (view.form && typeof view.form.selectMenuById === "function")
                        view.form.selectMenuById(entry);
                });
        } else if (!desktop && stack.depth === 1) {
            const page = {
                3: "../activity/ActivityPage.qml",
                4: "../profile/ProfilePage.qml",
                5: "../profile/ProfilePage.qml"
            }[desktopEntry];
            if (page)
                stack.push(Qt.resolvedUrl(page), {}, StackView.Immediate);
        }
    }

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: view.desktop ? desktopForm : mobileForm
    }

    Component {
        id: desktopForm

        HomeDesktopView {
            screenName: view.screenName
            thumbnail: view.thumbnail
            nodeState: view.nodeState
            principalId: view.principalId
            windowWidth: view.windowWidth
            onActiveMenuChanged: view.desktopEntry = activeMenu.id
            Component.onCompleted: view.desktopEntry = activeMenu.id
            onLogout: view.logout()
            onActiveChanged: active => view.activeChanged(active)
        }
    }

    Component {
        id: mobileForm

        HomeMobileView {
            screenName: view.screenName
            thumbnail: view.thumbnail
            nodeState: view.nodeState
            onActiveChanged: active => view.activeChanged(active)
        }
    }
}
