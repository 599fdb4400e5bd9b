import QtQuick
import Norvane

// Text in one of the named text styles (TextStyles): family, weight, size, colour and
// line height as a multiple of the size; letter spacing 0. Screen readers read it.
Text {
    property var textStyle: TextStyles.urbanistRegular(14)

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    font.family: textStyle.family
    font.weight: textStyle.weight
    font.pixelSize: textStyle.size
    font.letterSpacing: 0
    color: textStyle.color
    lineHeightMode: Text.FixedHeight
    lineHeight: Math.round(textStyle.size * textStyle.lineHeight)
    verticalAlignment: Text.AlignVCenter
}
