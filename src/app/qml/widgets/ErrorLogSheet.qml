import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Norvane

// A modal sheet rising from the bottom of the window, 80 % of its height, holding the
// error log. Each opening reads the log afresh.
Popup {
    id: sheet

    readonly property Item view: contentItem ? contentItem.item : null

    parent: T.Overlay.overlay
    modal: true
    // Takes the keyboard while open, so that Escape closes it.
    focus: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(640, parent.width) : 0
    height: parent ? Math.round(parent.height * 0.8) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0

    enter: Transition {
        NumberAnimation {
            property: "y"
            from: sheet.parent ? sheet.parent.height : 0
            to: sheet.parent ? sheet.parent.height - sheet.height : 0
            duration: 250
            easing.type: Easing.OutCubic
        }
    }
    exit: Transition {
        NumberAnimation {
            property: "y"
            to: sheet.parent ? sheet.parent.height : 0
            duration: 200
            easing.type: Easing.InCubic
        }
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }

    background: Item {
        // Rounded top corners only.
        Rectangle {
            anchors.fill: parent
            radius: 28
            color: AppColors.sheetSurface
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            color: AppColors.sheetSurface
        }
    }

    contentItem: Loader {
        active: sheet.visible
        sourceComponent: ErrorLogView {}
    }
}
