#include "evm/rpc_error.h"

using namespace Qt::StringLiterals;

namespace evm {

namespace {

QString describe(const QString& method, qint64 code, const QString& rpcMessage,
                 const QJsonValue& data) {
    QString text = method + u": JSON-RPC error " + QString::number(code) + u": " + rpcMessage;
    // Revert payloads can be long; the start is what identifies them.
    constexpr qsizetype shownDataLength = 266;
    if (data.isString() && !data.toString().isEmpty()) {
        const QString shown = data.toString();
        text += u" (data: " + shown.left(shownDataLength) +
                (shown.size() > shownDataLength ? u"…"_s : QString()) + u')';
    }
    return text;
}

} // namespace

RpcError::RpcError(QString method, qint64 code, QString rpcMessage, QJsonValue data)
    : Error(Kind::Rpc, describe(method, code, rpcMessage, data))
    , m_method(std::move(method))
    , m_code(code)
    , m_rpcMessage(std::move(rpcMessage))
    , m_data(std::move(data)) {}

} // namespace evm
