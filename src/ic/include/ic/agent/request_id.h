#pragma once

#include "ic/cbor/cbor_value.h"

#include <QByteArray>

namespace ic {

// Representation-independent hash of a value: text and blobs hash their bytes,
// integers their LEB128 form, arrays the concatenation of their elements' hashes,
// maps the sorted concatenation of key-hash/value-hash pairs. Throws ic::Error
// (Encode) for kinds that have no such hash (null, floats, booleans, tags).
QByteArray representationIndependentHash(const cbor::Value& value);

// The request id of a request's content map.
inline QByteArray requestIdOf(const cbor::Value& content) {
    return representationIndependentHash(content);
}

} // namespace ic
