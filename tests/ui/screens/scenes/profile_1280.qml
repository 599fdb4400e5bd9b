import Norvane.Services

Scene {
    width: 1280
    height: 800
    onPrepare: {
        Doctor.lines = sample.doctorLines();
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[4]);
    }
}
