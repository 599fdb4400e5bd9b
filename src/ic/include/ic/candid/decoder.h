#pragma once

#include "ic/candid/type.h"
#include "ic/candid/value.h"

#include <QByteArrayView>

#include <vector>

namespace ic::candid {

// Decodes a Candid message as the expected types (whose composite entries live in
// `table`), following Candid's subtyping: unknown record fields are skipped, missing
// optional fields are absent, nat is read as int, and a value that does not fit an
// expected opt becomes absent. Extra arguments are ignored; missing ones must be
// optional. Throws ic::Error (Decode) on malformed, truncated or mismatched input.
std::vector<Value> decodeArguments(QByteArrayView message, const TypeTable& table,
                                   const std::vector<TypeRef>& expected);

// Decodes a message by its own types; record fields and variant cases are named
// "_<id>_".
std::vector<Value> decodeArguments(QByteArrayView message);

} // namespace ic::candid
