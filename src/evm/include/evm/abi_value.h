#pragma once

#include "evm/address.h"
#include "evm/uint256.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <concepts>
#include <type_traits>
#include <variant>

namespace evm {

// A value to encode as, or decoded from, an ABI type. One value kind serves several types:
// an Address for address, a Uint256 for uint<M>, bytes for bytes and bytes<M>, a list for
// T[] and T[k].
class AbiValue {
public:
    enum class Kind { Address, Uint, Bool, Bytes, String, List };

    AbiValue(Address address);
    AbiValue(Uint256 number);
    AbiValue(QString text);
    AbiValue(QByteArray bytes);
    AbiValue(QList<AbiValue> list);
    // Plain integers for uint<M>; negative values are rejected.
    template <std::integral T>
    requires(!std::same_as<T, bool>) AbiValue(T number)
        : AbiValue(Uint256(nonNegative(number))) {}
    static AbiValue boolean(bool flag);
    static AbiValue addressList(const QList<Address>& addresses);

    Kind kind() const noexcept { return static_cast<Kind>(m_value.index()); }

    // Typed access; each throws Error(Abi) naming the expected and the actual kind.
    const Address& toAddress() const;
    const Uint256& toUint() const;
    bool toBool() const;
    const QByteArray& toBytes() const;
    const QString& toString() const;
    const QList<AbiValue>& toList() const;
    QList<Address> toAddressList() const;

    friend bool operator==(const AbiValue&, const AbiValue&) = default;

private:
    template <std::integral T> static unsigned long long nonNegative(T number) {
        if constexpr (std::is_signed_v<T>) {
            if (number < 0) {
                rejectNegative(number);
            }
        }
        return static_cast<unsigned long long>(number);
    }
    [[noreturn]] static void rejectNegative(long long number);
    [[noreturn]] void wrongKind(Kind expected) const;

    std::variant<Address, Uint256, bool, QByteArray, QString, QList<AbiValue>> m_value;
};

} // namespace evm
