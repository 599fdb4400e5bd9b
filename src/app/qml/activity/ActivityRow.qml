import QtQuick
import Norvane

// One row of the activity table: cells at the given width shares (a share of 0 hides
// its cell); the outcome (third cell) in its own style.
Row {
    id: row

    required property var cells
    required property var shares
    required property var textStyle
    required property var outcomeStyle

    Repeater {
        model: row.cells

        StyledText {
            required property string modelData
            required property int index

            visible: row.shares[index] > 0
            width: row.width * row.shares[index]
            rightPadding: 8
            text: modelData
            elide: Text.ElideRight
            maximumLineCount: 1
            textStyle: index === 2 ? row.outcomeStyle : row.textStyle
        }
    }
}
