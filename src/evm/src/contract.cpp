#include "evm/contract.h"

namespace evm {

Contract::Contract(ContractAbi abi, Address address)
    : m_abi(std::move(abi))
    , m_address(address) {}

QByteArray Contract::encodeCall(QStringView name, const QList<AbiValue>& arguments) const {
    return m_abi.function(name).encodeCall(arguments);
}

} // namespace evm
