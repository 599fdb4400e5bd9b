#include "candid/idl_lexer.h"

#include "ic/error.h"

namespace ic::candid {

namespace {

[[noreturn]] void lexError(int line, const QString& reason) {
    throw Error(ErrorKind::Decode,
                QStringLiteral("Candid description, line %1: ").arg(line) + reason);
}

bool isIdentifierStart(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isIdentifierPart(QChar c) {
    return isIdentifierStart(c) || (c >= u'0' && c <= u'9');
}

} // namespace

std::vector<IdlToken> tokenizeIdl(QStringView source) {
    std::vector<IdlToken> tokens;
    int line = 1;
    qsizetype i = 0;
    const qsizetype size = source.size();
    while (i < size) {
        const QChar c = source[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (source.mid(i).startsWith(u"//")) {
            while (i < size && source[i] != u'\n') {
                ++i;
            }
        } else if (source.mid(i).startsWith(u"/*")) {
            const qsizetype end = source.indexOf(u"*/", i + 2);
            if (end < 0) {
                lexError(line, QStringLiteral("unterminated comment"));
            }
            line += static_cast<int>(source.mid(i, end - i).count(u'\n'));
            i = end + 2;
        } else if (source.mid(i).startsWith(u"->")) {
            tokens.push_back({IdlToken::Kind::Arrow, QStringLiteral("->"), line});
            i += 2;
        } else if (QStringView(u"{}();:,=").contains(c)) {
            tokens.push_back({IdlToken::Kind::Symbol, QString(c), line});
            ++i;
        } else if (c == u'"') {
            QString text;
            ++i;
            while (i < size && source[i] != u'"') {
                if (source[i] == u'\\' && i + 1 < size) {
                    ++i;
                }
                if (source[i] == u'\n') {
                    lexError(line, QStringLiteral("unterminated text"));
                }
                text.append(source[i++]);
            }
            if (i >= size) {
                lexError(line, QStringLiteral("unterminated text"));
            }
            ++i;
            tokens.push_back({IdlToken::Kind::Text, text, line});
        } else if (c.isDigit()) {
            const qsizetype start = i;
            while (i < size && (source[i].isDigit() || source[i] == u'_')) {
                ++i;
            }
            QString number = source.mid(start, i - start).toString();
            number.remove(u'_');
            tokens.push_back({IdlToken::Kind::Number, number, line});
        } else if (isIdentifierStart(c)) {
            const qsizetype start = i;
            while (i < size && isIdentifierPart(source[i])) {
                ++i;
            }
            tokens.push_back(
                {IdlToken::Kind::Identifier, source.mid(start, i - start).toString(), line});
        } else {
            lexError(line, u"unexpected character '" + QString(c) + u'\'');
        }
    }
    tokens.push_back({IdlToken::Kind::End, QString(), line});
    return tokens;
}

} // namespace ic::candid
