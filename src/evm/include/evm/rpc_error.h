#pragma once

#include "evm/error.h"

#include <QJsonValue>

namespace evm {

// A JSON-RPC error answer of the node: its code, its message and its optional data (for a
// reverted call, usually the hex-encoded revert payload).
class RpcError : public Error {
public:
    RpcError(QString method, qint64 code, QString rpcMessage, QJsonValue data);

    const QString& method() const noexcept { return m_method; }
    qint64 code() const noexcept { return m_code; }
    const QString& rpcMessage() const noexcept { return m_rpcMessage; }
    const QJsonValue& data() const noexcept { return m_data; }

private:
    QString m_method;
    qint64 m_code;
    QString m_rpcMessage;
    QJsonValue m_data;
};

} // namespace evm
