#pragma once

#include <QString>

namespace ic::candid {

// Field id of a record field or variant case name: a number name is its own id,
// anything else the Candid hash of its UTF-8 bytes.
quint32 fieldId(QStringView name);

// The Candid hash proper: h = h * 223 + byte over the UTF-8 bytes, modulo 2^32.
quint32 idlHash(QStringView name);

} // namespace ic::candid
