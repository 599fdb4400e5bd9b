// JSON-RPC answers and the results read from them: quantities, data and receipts.
#include <evm/address.h>
#include <evm/error.h>
#include <evm/hex.h>
#include <evm/json_rpc_answer.h>
#include <evm/transaction_receipt.h>
#include <evm/uint256.h>

#include <QJsonObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QJsonValue result;
    try {
        result = evm::parseJsonRpcAnswer(
            QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), 1, u"eth_fuzz");
    } catch (const evm::Error&) {
        return 0;
    }
    const auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const evm::Error&) {
        }
    };
    if (result.isString()) {
        const QString text = result.toString();
        attempt([&] { evm::parseQuantity(text); });
        attempt([&] { evm::decodeHexData(text); });
        attempt([&] { evm::Address::fromHex(text); });
    }
    if (result.isObject()) {
        attempt([&] { evm::TransactionReceipt::fromJson(result.toObject()); });
    }
    return 0;
}
