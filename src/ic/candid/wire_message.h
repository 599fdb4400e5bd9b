#pragma once

#include "common/byte_reader.h"
#include "ic/candid/type.h"

#include <vector>

namespace ic::candid {

// The header of a Candid message: its type table and argument types.
struct WireHeader {
    TypeTable table;
    std::vector<TypeRef> arguments;
};

// Reads "DIDL", the type table and the argument types, validating every reference;
// leaves the reader at the first value.
WireHeader readWireHeader(ByteReader& reader);

} // namespace ic::candid
