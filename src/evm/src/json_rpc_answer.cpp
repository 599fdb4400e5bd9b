#include "evm/json_rpc_answer.h"

#include "evm/error.h"
#include "evm/rpc_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

// JSON numbers reach us as doubles; codes and ids are integers well inside 2^53.
bool isExactInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    return std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15;
}

} // namespace

QJsonValue parseJsonRpcAnswer(QByteArrayView body, qint64 expectedId, QStringView method) {
    const auto malformed = [method](const QString& reason) {
        return Error(Error::Kind::MalformedAnswer,
                     method + u": malformed JSON-RPC answer: "_s + reason);
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw malformed(u"not JSON ("_s + parseError.errorString() + u')');
    }
    if (!document.isObject()) {
        throw malformed(u"not a JSON object"_s);
    }
    const QJsonObject answer = document.object();
    if (answer.value(u"jsonrpc") != u"2.0"_s) {
        throw malformed(u"\"jsonrpc\" is not \"2.0\""_s);
    }
    const QJsonValue error = answer.value(u"error");
    const QJsonValue result = answer.value(u"result");
    if (!error.isUndefined() && !error.isNull()) {
        if (!result.isUndefined()) {
            throw malformed(u"both \"result\" and \"error\""_s);
        }
        const QJsonObject object = error.toObject();
        const QJsonValue code = object.value(u"code");
        const QJsonValue message = object.value(u"message");
        if (!error.isObject() || !isExactInteger(code) || !message.isString()) {
            throw malformed(u"\"error\" needs an integer \"code\" and a string \"message\""_s);
        }
        // An error about the request itself (parse error, invalid request) may carry a null id.
        throw RpcError(method.toString(), static_cast<qint64>(code.toDouble()), message.toString(),
                       object.value(u"data"));
    }
    const QJsonValue id = answer.value(u"id");
    if (!isExactInteger(id) || static_cast<qint64>(id.toDouble()) != expectedId) {
        throw malformed(u"\"id\" does not match the request"_s);
    }
    if (result.isUndefined()) {
        throw malformed(u"neither \"result\" nor \"error\""_s);
    }
    return result;
}

} // namespace evm
