#include "ic/identity/delegation_text.h"

#include "ic/error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ic {

namespace {

// Parses any JSON value, including a bare text, by reading it as the element of an array.
QJsonValue parseJsonValue(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() ||
        document.array().size() != 1) {
        throw Error(ErrorKind::InvalidInput, QStringLiteral("Delegation is not valid JSON."));
    }
    return document.array().first();
}

} // namespace

DelegationChain decodeDelegationText(QStringView text) {
    const QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8());
    QJsonValue json = parseJsonValue(decoded);
    if (json.isString()) {
        json = parseJsonValue(json.toString().toUtf8());
    }
    return DelegationChain::fromJson(json);
}

} // namespace ic
