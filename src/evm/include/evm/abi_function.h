#pragma once

#include "evm/abi_type.h"
#include "evm/abi_value.h"
#include "evm/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace evm {

// One named parameter of an ABI entry, with its type name as the JSON gives it. The type is
// parsed when the entry is used, so that an interface file may hold entries whose types this
// library does not support as long as they are not called.
struct AbiParameter {
    QString name;
    QString type;

    friend bool operator==(const AbiParameter&, const AbiParameter&) = default;
};

// A function (or the constructor) of a contract interface.
class AbiFunction {
public:
    AbiFunction(QString contractName, QString name, QList<AbiParameter> inputs,
                QList<AbiParameter> outputs, QString stateMutability);

    const QString& name() const noexcept { return m_name; }
    const QList<AbiParameter>& inputs() const noexcept { return m_inputs; }
    const QList<AbiParameter>& outputs() const noexcept { return m_outputs; }
    // "pure", "view", "nonpayable" or "payable".
    const QString& stateMutability() const noexcept { return m_stateMutability; }

    // The parsed parameter types; throw Error(Abi) naming the function for unsupported types.
    QList<AbiType> inputTypes() const;
    QList<AbiType> outputTypes() const;

    // "name(type1,type2)" with canonical type names.
    QString signature() const;
    // The first four bytes of the Keccak-256 hash of the signature.
    QByteArray selector() const;

    // Selector followed by the encoded arguments: the data of a call or a transaction.
    QByteArray encodeCall(const QList<AbiValue>& arguments) const;
    // The encoded arguments alone (for constructor arguments appended to the bytecode).
    QByteArray encodeArguments(const QList<AbiValue>& arguments) const;
    // Decodes call data made for this function, checking its selector.
    QList<AbiValue> decodeCall(QByteArrayView callData) const;
    // Decodes the return data of a call.
    QList<AbiValue> decodeOutput(QByteArrayView returnData) const;

private:
    QList<AbiType> parseTypes(const QList<AbiParameter>& parameters) const;
    [[noreturn]] void rethrow(const QString& action, const Error& error) const;
    QString qualifiedName() const;

    QString m_contractName;
    QString m_name;
    QList<AbiParameter> m_inputs;
    QList<AbiParameter> m_outputs;
    QString m_stateMutability;
};

} // namespace evm
