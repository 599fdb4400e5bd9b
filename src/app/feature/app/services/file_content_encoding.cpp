#include "feature/app/services/file_content_encoding.h"

namespace norvane {

namespace {

void appendEscaped(QString& out, char16_t unit) {
    switch (unit) {
    case u'"':
        out += u"\\\"";
        return;
    case u'\\':
        out += u"\\\\";
        return;
    case u'\b':
        out += u"\\b";
        return;
    case u'\t':
        out += u"\\t";
        return;
    case u'\n':
        out += u"\\n";
        return;
    case u'\f':
        out += u"\\f";
        return;
    case u'\r':
        out += u"\\r";
        return;
    default:
        break;
    }
    if (unit < 0x20) {
        out += u"\\u00";
        out += QString::number(unit, 16).rightJustified(2, u'0');
        return;
    }
    out += QChar(unit);
}

} // namespace

QByteArray encodeFileContent(const QString& text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (const QChar character : text) {
        appendEscaped(literal, character.unicode());
    }
    literal += u'"';
    return literal.toUtf8();
}

} // namespace norvane
