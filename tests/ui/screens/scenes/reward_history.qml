import QtQuick
import QtTest

Scene {
    id: scene

    width: 1280
    height: 800
    onPrepare: {
        const home = root.navigator.currentItem.content;
        const form = home.view.form;
        form.selectMenu(form.menus[1]);
    }
}
