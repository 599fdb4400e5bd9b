#pragma once

#include <QString>

#include <stdexcept>

namespace evm {

// The one error type the library throws. Its message is meant to be read by people and
// never carries secret material.
class Error : public std::runtime_error {
public:
    enum class Kind {
        InvalidArgument, // a caller-supplied value (key, address, amount, hex text) is unusable
        Abi,             // an ABI description, an ABI value or ABI-encoded data is unusable
        Rlp,             // RLP data is malformed
        Transport,       // the HTTP exchange with the node failed
        Rpc,             // the node answered with a JSON-RPC error (see RpcError)
        MalformedAnswer, // the node's answer does not have the expected shape
        Timeout,         // a bounded wait ran out
    };

    Error(Kind kind, const QString& message);

    Kind kind() const noexcept { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

} // namespace evm
