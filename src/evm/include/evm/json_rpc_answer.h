#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>

namespace evm {

// Reads the body of a JSON-RPC 2.0 answer to a request with id `expectedId` and gives its
// "result". Throws RpcError for an error answer, and Error(MalformedAnswer) for anything that
// is not a well-formed answer to that request. `method` only serves error messages.
QJsonValue parseJsonRpcAnswer(QByteArrayView body, qint64 expectedId, QStringView method);

} // namespace evm
