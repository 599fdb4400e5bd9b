import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norvane

// The profile: account card (avatar, name, X badge, principal copy button), menu card
// (dashboard, logout), settings card and the version line.
Rectangle {
    id: view

    property string screenName
    property string thumbnail
    // Empty while no identity is held.
    property string principalId
    // Whether a node left on switches on again after a restart.
    property bool resumeNodeAfterRestart: true

    signal logout
    signal resumeNodeAfterRestartToggled(bool resume)

    color: "black"

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 32)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            height: Math.max(implicitHeight, parent.height - 32)
            spacing: 0

            HomeMobileHeader {
                Layout.fillWidth: true
                showClose: true
            }

            StyledText {
                Layout.topMargin: 32
                text: "Profile"
                textStyle: TextStyles.urbanistRegular(24)
            }

            Rectangle {
                objectName: "profileInfo"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: info.implicitHeight + 48
                color: AppColors.panelDark
                radius: 30

                ColumnLayout {
                    id: info

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 24
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        RoundedImage {
                            url: view.thumbnail
                        }

                        StyledText {
                            Layout.fillWidth: true
                            text: "@" + view.screenName
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            textStyle: TextStyles.urbanistRegular(16)
                        }
                    }

                    TwitterStatus {
                        Layout.fillWidth: true
                        Layout.topMargin: 24
                    }

                    PrincipalId {
                        objectName: "principalId"
                        Layout.fillWidth: true
                        Layout.topMargin: 16
                        visible: view.principalId !== ""
                        principalId: view.principalId
                    }
                }
            }

            Rectangle {
                objectName: "menu"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: menuColumn.implicitHeight + 48
                color: AppColors.panelDark
                radius: 30

                ColumnLayout {
                    id: menuColumn

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 24
                    spacing: 16

                    DefaultMenuItem {
                        objectName: "dashboardItem"
                        Layout.fillWidth: true
                        title: "Dashboard"
                        icon: "assets/icons/ic_norvane.svg"
                        onTap: if (Navigation.stack) Navigation.stack.push(Qt.resolvedUrl("../home/MobileDashboardView.qml"))
                    }

                    DefaultMenuItem {
                        objectName: "activityItem"
                        Layout.fillWidth: true
                        title: "Activity"
                        icon: "assets/icons/ic_refresh.svg"
                        onTap: if (Navigation.stack) Navigation.stack.push(Qt.resolvedUrl("../activity/ActivityPage.qml"))
                    }

                    DefaultMenuItem {
                        objectName: "errorLogItem"
                        Layout.fillWidth: true
                        title: "Error log"
                        icon: "assets/icons/ic_history.svg"
                        onTap: appVersion.sheet.open()
                    }

                    DefaultMenuItem {
                        objectName: "logoutItem"
                        Layout.fillWidth: true
                        title: "Logout"
                        icon: "assets/icons/ic_logout.svg"
                        onTap: view.logout()
                    }
                }
            }

            Rectangle {
                objectName: "settings"
                Layout.fillWidth: true
                Layout.topMargin: 16
                implicitHeight: settingsColumn.implicitHeight + 48
                color: AppColors.panelDark
                radius: 30

                ColumnLayout {
                    id: settingsColumn

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 24
                    spacing: 16

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 16

                        StyledText {
                            Layout.fillWidth: true
                            text: "Switch the node on again after a restart"
                            wrapMode: Text.Wrap
                            textStyle: TextStyles.urbanistRegular(16)
                        }

                        SettingSwitch {
                            objectName: "resumeNodeSwitch"
                            checked: view.resumeNodeAfterRestart
                            onToggled: view.resumeNodeAfterRestartToggled(checked)
                        }
                    }

                    ReconnectSetting {
                        Layout.fillWidth: true
                    }

                    BackgroundSettings {
                        Layout.fillWidth: true
                    }
                }
            }

            SetupCheck { objectName: "setupCheck"; Layout.fillWidth: true; Layout.topMargin: 16 }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 32
            }

            AppVersion {
                id: appVersion

                objectName: "appVersion"
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
        }
    }
}
