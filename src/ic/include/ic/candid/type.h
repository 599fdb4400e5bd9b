#pragma once

#include <QString>

#include <vector>

namespace ic::candid {

// Candid type opcodes (negative numbers of the binary format).
enum class Opcode : qint32 {
    Null = -1,
    Bool = -2,
    Nat = -3,
    Int = -4,
    Nat8 = -5,
    Nat16 = -6,
    Nat32 = -7,
    Nat64 = -8,
    Int8 = -9,
    Int16 = -10,
    Int32 = -11,
    Int64 = -12,
    Float32 = -13,
    Float64 = -14,
    Text = -15,
    Reserved = -16,
    Empty = -17,
    Opt = -18,
    Vec = -19,
    Record = -20,
    Variant = -21,
    Func = -22,
    Service = -23,
    Principal = -24,
};

bool isPrimitive(Opcode code);

// A type: either a primitive opcode (negative) or the index of an entry of a TypeTable.
struct TypeRef {
    qint32 code = static_cast<qint32>(Opcode::Null);

    static TypeRef primitive(Opcode opcode) { return {static_cast<qint32>(opcode)}; }
    static TypeRef index(qint32 position) { return {position}; }

    bool isIndex() const { return code >= 0; }
    Opcode opcode() const { return static_cast<Opcode>(code); }
    friend bool operator==(TypeRef, TypeRef) = default;
};

struct Field {
    quint32 id = 0;
    QString name; // "_<id>_" when only the id is known (types read from the wire)
    TypeRef type;
};

// A table entry: opt, vec, record, variant (or an unsupported func/service reference).
struct CompositeType {
    Opcode kind = Opcode::Record;
    TypeRef element;           // opt and vec
    std::vector<Field> fields; // record and variant, sorted by id
};

// Composite types referring to each other by index, as in the binary format's type
// table; recursion is simply a cycle of indices.
class TypeTable {
public:
    TypeRef add(CompositeType type);
    // Reserves an entry to be filled later (for recursive definitions).
    TypeRef reserve();
    void set(TypeRef ref, CompositeType type);

    const CompositeType& at(TypeRef ref) const {
        return m_entries.at(static_cast<size_t>(ref.code));
    }
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }

    // The kind of a type: its opcode when primitive, its entry's kind otherwise.
    Opcode kindOf(TypeRef ref) const { return ref.isIndex() ? at(ref).kind : ref.opcode(); }

    // Readable form, for error messages ("record {name : text; size : nat64}").
    QString describe(TypeRef ref) const;

private:
    std::vector<CompositeType> m_entries;
};

} // namespace ic::candid
