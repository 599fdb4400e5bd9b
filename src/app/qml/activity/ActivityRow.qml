import QtQuick
import QtQuick.Controls.Basic
import Norvane

// One row of the activity table: cells at the given width shares (a share of 0 hides
// its cell); the outcome (third cell) in its own style. The last cell takes up to two
// lines. A cell with a tip shows it on hover, as does a cell cut short (its whole text).
Row {
    id: row

    required property var cells
    required property var shares
    required property var textStyle
    required property var outcomeStyle
    property var tips: []

    Repeater {
        model: row.cells

        StyledText {
            id: cell

            required property string modelData
            required property int index
            readonly property bool last: index === row.cells.length - 1
            readonly property string tip: {
                const given = row.tips[index];
                if (given !== undefined && given !== "")
                    return given;
                return truncated ? modelData : "";
            }

            objectName: "cell" + index
            visible: row.shares[index] > 0
            width: row.width * row.shares[index]
            rightPadding: 8
            text: modelData
            elide: Text.ElideRight
            wrapMode: last ? Text.Wrap : Text.NoWrap
            maximumLineCount: last ? 2 : 1
            textStyle: index === 2 ? row.outcomeStyle : row.textStyle
            Accessible.description: tip

            HoverHandler {
                id: hover
            }

            ToolTip.visible: hover.hovered && tip !== ""
            ToolTip.delay: 400
            ToolTip.text: tip
        }
    }
}
