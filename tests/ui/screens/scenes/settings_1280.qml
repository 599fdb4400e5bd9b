import Norvane.Services

// The desktop form's Settings page: one switch on, one off, one without a tray.
Scene {
    width: 1280
    height: 800
    onPrepare: {
        Settings.resumeNodeAfterRestart = true;
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[3]);
    }
}
