import QtQuick
import Norvane

// An asset picture: vector when the path contains ".svg", raster otherwise; `color`,
// when given, fills the picture's shape (source-in).
DefaultImageItem {
    property var color

    tinted: color !== undefined && color !== null
    tintColor: tinted ? color : "black"
}
