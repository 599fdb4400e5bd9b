#pragma once

#include "ic/candid/type.h"
#include "ic/candid/value.h"

#include <QByteArray>

#include <vector>

namespace ic::candid {

// Encodes the values as a Candid message ("DIDL", type table, argument types, values)
// of the given types, whose composite entries live in `table`. The type table is
// written children first with structurally equal types shared, as the reference
// JavaScript implementation does. Throws ic::Error (Encode) when a value does not fit
// its type or the counts differ.
QByteArray encodeArguments(const TypeTable& table, const std::vector<TypeRef>& types,
                           const std::vector<Value>& values);

} // namespace ic::candid
