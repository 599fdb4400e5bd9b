Scene {
    width: 1280
    height: 800
    onPrepare: {
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[3]);
    }
}
