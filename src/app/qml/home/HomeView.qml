import QtQuick
import Norvane

// The desktop form from 750 wide on, the narrow form below; each switch starts the
// form afresh.
Item {
    id: view

    property string screenName
    property string thumbnail
    property QtObject nodeState
    property string principalId
    property real windowWidth: Window.width
    readonly property bool desktop: ScreenLayout.isDesktop(windowWidth)
    readonly property Item form: loader.item

    signal logout
    signal activeChanged(bool active)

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
