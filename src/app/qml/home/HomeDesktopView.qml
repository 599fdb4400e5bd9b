import QtQuick
import QtQuick.Layouts
import Norvane

// The desktop form: the side bar with the menu, and the main area with the selected
// entry's title and page.
Item {
    id: view

    property string screenName
    property string thumbnail
    property QtObject nodeState
    property string principalId
    property real windowWidth: Window.width

    // Entries are compared by id.
    readonly property var menus: [
        {
            id: 1,
            title: "Dashboard",
            icon: "assets/icons/ic_norvane.svg"
        },
        {
            id: 2,
            title: "Reward History",
            icon: "assets/icons/ic_history.svg"
        },
        {
            id: 3,
            title: "Activity",
            icon: "assets/icons/ic_refresh.svg"
        },
        {
            id: 4,
            title: "Settings",
            icon: "assets/icons/ic_settings.svg"
        },
        {
            id: 5,
            title: "Profile",
            icon: "assets/icons/ic_profile.svg"
        }
    ]
    property var activeMenu: menus[0]
    readonly property Item page: pageLoader.item

    signal logout
    signal activeChanged(bool active)

    function selectMenu(menu) {
        activeMenu = menu;
    }

    // The entry of that id.
    function selectMenuById(id) {
        for (const menu of menus) {
            if (menu.id === id)
                activeMenu = menu;
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "sideBar"
            Layout.fillHeight: true
            Layout.preferredWidth: ScreenLayout.sideBarWidth(view.windowWidth)
            color: AppColors.panelDark

            HomeDesktopNav {
                anchors.fill: parent
                menus: view.menus
                activeMenu: view.activeMenu
                principalId: view.principalId
                onChangeMenu: menu => view.selectMenu(menu)
                onLogout: view.logout()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                StyledText {
                    objectName: "headerTitle"
                    Layout.fillWidth: true
                    text: view.activeMenu.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textStyle: TextStyles.labelRegular(32)
                }

                // The account's name and avatar open the profile page.
                Item {
                    objectName: "accountButton"
                    Layout.maximumWidth: 300
                    implicitWidth: account.implicitWidth
                    implicitHeight: account.implicitHeight

                    RowLayout {
                        id: account

                        anchors.fill: parent
                        spacing: 8

                        StyledText {
                            Layout.maximumWidth: 240
                            text: "@" + view.screenName
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: TextStyles.urbanistSemiBold(16)
                        }

                        RoundedImage {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            url: view.thumbnail
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: view.selectMenuById(5)
                    }
                }
            }

            Loader {
                id: pageLoader

                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: [dashboardPage, rewardHistoryPage, activityPage, settingsPage, profilePage][view.activeMenu.id - 1]
            }
        }
    }

    Component {
        id: dashboardPage

        DashboardPage {
            windowWidth: view.windowWidth
            onActiveChanged: active => view.activeChanged(active)
        }
    }

    Component {
        id: activityPage

        ActivityView {}
    }

    Component {
        id: settingsPage

        DesktopSettingsView {}
    }

    Component {
        id: profilePage

        DesktopProfileView {
            screenName: view.screenName
            thumbnail: view.thumbnail
        }
    }

    Component {
        id: rewardHistoryPage

        DesktopRewardHistoryView {
            objectName: "rewardHistoryPage"
            nodeState: view.nodeState
        }
    }
}
