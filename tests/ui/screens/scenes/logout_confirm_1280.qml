import Norvane.Services

Scene {
    width: 1280
    height: 800
    onPrepare: {
        Node.isActive = true;
        root.navigator.currentItem.content.view.logout();
    }
}
