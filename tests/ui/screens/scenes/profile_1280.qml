import Norvane.Services

Scene {
    width: 1280
    height: 800
    onPrepare: {
        Doctor.lines = sample.doctorLines();
        Doctor.message = "Diagnostics saved to /home/user/Documents/norvane-diagnostics.zip";
        const form = root.navigator.currentItem.content.view.form;
        form.selectMenu(form.menus[4]);
    }
}
