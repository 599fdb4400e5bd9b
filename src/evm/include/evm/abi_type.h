#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace evm {

// A Solidity ABI type: address, bool, uint<M>, bytes<M>, bytes, string, and arrays T[] and
// T[k] of those (nested to any depth up to maxDepth). Signed integers, fixed-point numbers,
// functions and tuples are not supported; parsing them fails with a clear error.
class AbiType {
public:
    enum class Kind { Address, Bool, Uint, FixedBytes, Bytes, String, Array, FixedArray };

    static constexpr int maxDepth = 8;
    static constexpr int maxFixedLength = 4096;
    static constexpr qsizetype maxStaticSize = 1 << 20;

    // Parses a canonical or alias type name ("uint" is uint256). Throws Error(Abi).
    static AbiType parse(QStringView text);

    Kind kind() const noexcept { return m_kind; }
    // Bits of a uint<M>.
    int bits() const noexcept { return m_size; }
    // Bytes of a bytes<M>, or elements of a T[k].
    int size() const noexcept { return m_size; }
    // The element type of T[] and T[k].
    const AbiType& element() const;

    // Whether the value is encoded out of line (bytes, string, T[], T[k] of a dynamic T).
    bool isDynamic() const noexcept;
    // Bytes the type takes in the head of an enclosing tuple.
    qsizetype headSize() const noexcept;
    // The canonical name used in function signatures ("uint256", "address[]", ...).
    QString canonicalName() const;

    friend bool operator==(const AbiType& a, const AbiType& b);

private:
    AbiType(Kind kind, int size, std::shared_ptr<const AbiType> element = nullptr);
    static AbiType parseAt(QStringView text, QStringView whole);

    Kind m_kind;
    int m_size = 0;
    std::shared_ptr<const AbiType> m_element;
};

} // namespace evm
