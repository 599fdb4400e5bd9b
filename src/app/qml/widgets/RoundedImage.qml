import QtQuick
import Norvane

// A circular picture from the network, on a grey circle while it loads or when it
// cannot be loaded.
Item {
    id: avatar

    required property string url

    implicitWidth: 48
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#9e9e9e"
    }

    Canvas {
        id: canvas

        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            if (!avatar.url || !isImageLoaded(avatar.url))
                return;
            ctx.save();
            ctx.beginPath();
            ctx.arc(width / 2, height / 2, Math.min(width, height) / 2, 0, 2 * Math.PI);
            ctx.closePath();
            ctx.clip();
            ctx.drawImage(avatar.url, 0, 0, width, height);
            ctx.restore();
        }
        onImageLoaded: requestPaint()
        Component.onCompleted: if (avatar.url) loadImage(avatar.url)
    }

    onUrlChanged: {
        if (url)
            canvas.loadImage(url);
        canvas.requestPaint();
    }
}
