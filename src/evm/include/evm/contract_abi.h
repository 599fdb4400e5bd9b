#pragma once

#include "evm/abi_function.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace evm {

// A contract interface read from its Solidity JSON ABI description.
class ContractAbi {
public:
    // Parses the JSON text of an ABI description: a JSON array of entries, each an object
    // with a "type" ("function" when absent), and for functions a "name", "inputs",
    // "outputs" and "stateMutability". Events, errors, fallback and receive entries are
    // accepted and skipped. The contract name only serves error messages. Throws
    // Error(Abi) when the text is not such a description.
    static ContractAbi fromJson(QByteArrayView json, QString contractName = {});

    const QString& contractName() const noexcept { return m_contractName; }
    const QList<AbiFunction>& functions() const noexcept { return m_functions; }
    bool hasFunction(QStringView name) const;

    // The function of that name. Throws Error(Abi) when there is none, or when the name is
    // overloaded (use functionBySignature() then).
    const AbiFunction& function(QStringView name) const;
    // The function with that canonical signature, such as "mint(address,uint256)".
    const AbiFunction& functionBySignature(QStringView signature) const;
    // The constructor, when the interface declares one.
    const std::optional<AbiFunction>& constructor() const noexcept { return m_constructor; }

private:
    QString describe() const;

    QString m_contractName;
    QList<AbiFunction> m_functions;
    std::optional<AbiFunction> m_constructor;
};

} // namespace evm
