// Strict ABI decoding. The first byte picks the type list; whatever decodes must encode back
// to data that decodes to the same values.
#include <evm/abi_codec.h>
#include <evm/error.h>

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<evm::AbiType> typesFor(uint8_t selector) {
    static const QList<QStringList> lists = {
        {QStringLiteral("address")},
        {QStringLiteral("uint256")},
        {QStringLiteral("string")},
        {QStringLiteral("address[]")},
        {QStringLiteral("bool"), QStringLiteral("bytes32"), QStringLiteral("uint8")},
        {QStringLiteral("address"), QStringLiteral("uint256"), QStringLiteral("string"),
         QStringLiteral("address[]")},
        {QStringLiteral("uint256[][]"), QStringLiteral("string[]")},
        {QStringLiteral("bytes"), QStringLiteral("bytes3[2]"), QStringLiteral("string[2]")},
    };
    QList<evm::AbiType> types;
    for (const QString& name : lists[selector % lists.size()]) {
        types.append(evm::AbiType::parse(name));
    }
    return types;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QList<evm::AbiType> types = typesFor(data[0]);
    const QByteArrayView encoded(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QList<evm::AbiValue> values;
    try {
        values = evm::decodeAbi(types, encoded);
    } catch (const evm::Error&) {
        return 0;
    }
    // Decoded values always fit their types, so encoding them cannot fail.
    const QByteArray canonical = evm::encodeAbi(types, values);
    if (evm::decodeAbi(types, canonical) != values) {
        std::abort();
    }
    return 0;
}
