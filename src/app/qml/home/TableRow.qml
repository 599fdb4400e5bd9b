import QtQuick
import Norvane

// One row of the reward history table: four cells at the given width shares; the
// last cell (the status) in its own style.
Row {
    id: row

    required property var cells
    required property var shares
    required property var textStyle
    required property var statusStyle

    Repeater {
        model: row.cells

        StyledText {
            required property string modelData
            required property int index

            width: row.width * row.shares[index]
            rightPadding: 8
            text: modelData
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: index === 3 ? row.statusStyle : row.textStyle
        }
    }
}
