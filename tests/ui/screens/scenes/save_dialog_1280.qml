import QtQuick

Scene {
    width: 1280
    height: 800
    onPrepare: {
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[2]);
        opener.start();
    }

    Timer {
        id: opener

        interval: 300
        onTriggered: find(root.navigator.currentItem.content.view.form, "exportButton").tap()
    }
}
