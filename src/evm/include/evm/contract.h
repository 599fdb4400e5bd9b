#pragma once

#include "evm/address.h"
#include "evm/contract_abi.h"

#include <QByteArray>
#include <QList>
#include <QStringView>

namespace evm {

// A deployed contract: its interface and its address.
class Contract {
public:
    Contract(ContractAbi abi, Address address);

    const ContractAbi& abi() const noexcept { return m_abi; }
    const Address& address() const noexcept { return m_address; }
    const AbiFunction& function(QStringView name) const { return m_abi.function(name); }

    // The call data for function(name) with these arguments.
    QByteArray encodeCall(QStringView name, const QList<AbiValue>& arguments) const;

private:
    ContractAbi m_abi;
    Address m_address;
};

} // namespace evm
