#pragma once

#include "ic/candid/type.h"
#include "ic/candid/value.h"

#include <QJsonValue>

namespace ic::candid {

// JSON form of a value: integers beyond 32 bits (nat, int, nat64, int64) as decimal
// text, blobs as lower-case hex text, principals as their text form, records and
// variants as objects, vectors as arrays, an absent opt as null.
QJsonValue toJson(const Value& value);

// Reads JSON as the given type, accepting the forms toJson writes (integers also as
// JSON numbers while they are exact). Throws ic::Error (InvalidInput) on a mismatch.
Value fromJson(const QJsonValue& json, const TypeTable& table, TypeRef type);

} // namespace ic::candid
