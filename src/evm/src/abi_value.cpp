#include "evm/abi_value.h"

#include "evm/error.h"

using namespace Qt::StringLiterals;

namespace evm {

namespace {

QString kindName(AbiValue::Kind kind) {
    switch (kind) {
    case AbiValue::Kind::Address:
        return u"an address"_s;
    case AbiValue::Kind::Uint:
        return u"an unsigned integer"_s;
    case AbiValue::Kind::Bool:
        return u"a boolean"_s;
    case AbiValue::Kind::Bytes:
        return u"bytes"_s;
    case AbiValue::Kind::String:
        return u"a string"_s;
    case AbiValue::Kind::List:
        return u"a list"_s;
    }
    return {};
}

} // namespace

AbiValue::AbiValue(Address address)
    : m_value(address) {}

AbiValue::AbiValue(Uint256 number)
    : m_value(std::move(number)) {}

AbiValue::AbiValue(QString text)
    : m_value(std::move(text)) {}

AbiValue::AbiValue(QByteArray bytes)
    : m_value(std::move(bytes)) {}

AbiValue::AbiValue(QList<AbiValue> list)
    : m_value(std::move(list)) {}

void AbiValue::rejectNegative(long long number) {
    throw Error(Error::Kind::Abi, u"ABI value "_s + QString::number(number) +
                                      u" is negative; only unsigned integers are supported"_s);
}

AbiValue AbiValue::boolean(bool flag) {
    AbiValue value{Uint256(0)};
    value.m_value = flag;
    return value;
}

AbiValue AbiValue::addressList(const QList<Address>& addresses) {
    QList<AbiValue> list;
    list.reserve(addresses.size());
    for (const Address& address : addresses) {
        list.append(AbiValue(address));
    }
    return AbiValue(std::move(list));
}

void AbiValue::wrongKind(Kind expected) const {
    throw Error(Error::Kind::Abi,
                u"ABI value is "_s + kindName(kind()) + u", not "_s + kindName(expected));
}

const Address& AbiValue::toAddress() const {
    if (const auto* value = std::get_if<Address>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::Address);
}

const Uint256& AbiValue::toUint() const {
    if (const auto* value = std::get_if<Uint256>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::Uint);
}

bool AbiValue::toBool() const {
    if (const auto* value = std::get_if<bool>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::Bool);
}

const QByteArray& AbiValue::toBytes() const {
    if (const auto* value = std::get_if<QByteArray>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::Bytes);
}

const QString& AbiValue::toString() const {
    if (const auto* value = std::get_if<QString>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::String);
}

const QList<AbiValue>& AbiValue::toList() const {
    if (const auto* value = std::get_if<QList<AbiValue>>(&m_value)) {
        return *value;
    }
    wrongKind(Kind::List);
}

QList<Address> AbiValue::toAddressList() const {
    QList<Address> addresses;
    for (const AbiValue& item : toList()) {
        addresses.append(item.toAddress());
    }
    return addresses;
}

} // namespace evm
