#include "evm/transaction_receipt.h"

#include "evm/error.h"
#include "evm/hex.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace evm {

namespace {

class FieldReader {
public:
    explicit FieldReader(const QJsonObject& object)
        : m_object(object) {}

    [[noreturn]] void fail(QStringView key, const QString& reason) const {
        throw Error(Error::Kind::MalformedAnswer,
                    u"malformed transaction receipt: \""_s + key + u"\" "_s + reason);
    }

    QString text(QStringView key) const {
        const QJsonValue value = m_object.value(key);
        if (!value.isString()) {
            fail(key, u"is missing or not a string"_s);
        }
        return value.toString();
    }

    bool isAbsent(QStringView key) const {
        const QJsonValue value = m_object.value(key);
        return value.isUndefined() || value.isNull();
    }

    template <typename Parse> auto parsed(QStringView key, Parse parse) const {
        const QString value = text(key);
        try {
            return parse(value);
        } catch (const Error& error) {
            fail(key, error.message());
        }
    }

    Uint256 quantity(QStringView key) const {
        return parsed(key, [](const QString& value) { return parseQuantity(value); });
    }

    Address address(QStringView key) const {
        return parsed(key, [](const QString& value) { return Address::fromHex(value); });
    }

    QByteArray hash(QStringView key) const {
        const QByteArray bytes =
            parsed(key, [](const QString& value) { return decodeHexData(value); });
        if (bytes.size() != 32) {
            fail(key, u"is not 32 bytes"_s);
        }
        return bytes;
    }

private:
    const QJsonObject& m_object;
};

} // namespace

TransactionReceipt TransactionReceipt::fromJson(const QJsonObject& object) {
    const FieldReader reader(object);
    TransactionReceipt receipt;
    receipt.transactionHash = reader.hash(u"transactionHash");
    receipt.blockHash = reader.hash(u"blockHash");
    receipt.blockNumber = reader.quantity(u"blockNumber");
    receipt.from = reader.address(u"from");
    if (!reader.isAbsent(u"to")) {
        receipt.to = reader.address(u"to");
    }
    if (!reader.isAbsent(u"contractAddress")) {
        receipt.contractAddress = reader.address(u"contractAddress");
    }
    receipt.gasUsed = reader.quantity(u"gasUsed");
    if (!reader.isAbsent(u"effectiveGasPrice")) {
        receipt.effectiveGasPrice = reader.quantity(u"effectiveGasPrice");
    }
    const Uint256 status = reader.quantity(u"status");
    if (status > 1) {
        reader.fail(u"status", u"is neither 0x0 nor 0x1"_s);
    }
    receipt.succeeded = status == 1;
    const QJsonValue logs = object.value(u"logs");
    if (!logs.isArray()) {
        reader.fail(u"logs", u"is missing or not an array"_s);
    }
    receipt.logCount = logs.toArray().size();
    return receipt;
}

} // namespace evm
