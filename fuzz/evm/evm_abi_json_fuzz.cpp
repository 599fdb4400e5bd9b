// Contract interface files: parsing, function lookup, signatures.
#include <evm/contract_abi.h>
#include <evm/error.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const evm::ContractAbi abi = evm::ContractAbi::fromJson(
            QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
            QStringLiteral("Fuzz"));
        for (const evm::AbiFunction& function : abi.functions()) {
            try {
                abi.function(function.name());
                function.selector();
                function.outputTypes();
            } catch (const evm::Error&) {
            }
        }
    } catch (const evm::Error&) {
    }
    return 0;
}
