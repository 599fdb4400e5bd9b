#include "feature/app/services/form_answer.h"

#include "core/error/norvane_error.h"
#include "ic/hex.h"

#include <QStringDecoder>

namespace norvane {

namespace {

QString decodeComponent(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype literalStart = 0;
    const auto flushLiteral = [&](qsizetype end) {
        bytes.append(text.mid(literalStart, end - literalStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'+' && c != u'%') {
            continue;
        }
        flushLiteral(i);
        if (c == u'+') {
            bytes.append(' ');
        } else {
            const int high = i + 2 < text.size() ? ic::hexDigitValue(text[i + 1].unicode()) : -1;
            const int low = high >= 0 ? ic::hexDigitValue(text[i + 2].unicode()) : -1;
            if (low < 0) {
                throw NorvaneError(QStringLiteral("The answer is not form-encoded: a \"%\" "
                                                  "is not followed by two hex digits"));
            }
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        }
        literalStart = i + 1;
    }
    flushLiteral(text.size());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw NorvaneError(
            QStringLiteral("The answer is not form-encoded: an escape is not UTF-8 text"));
    }
    return decoded;
}

} // namespace

QHash<QString, QString> parseFormAnswer(const QString& body) {
    QHash<QString, QString> answer;
    for (const QStringView pair : QStringView(body).split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0) {
            if (!pair.isEmpty()) {
                answer.insert(decodeComponent(pair), QString());
            }
        } else if (equals > 0) {
            answer.insert(decodeComponent(pair.left(equals)),
                          decodeComponent(pair.mid(equals + 1)));
        }
    }
    return answer;
}

} // namespace norvane
