#pragma once

#include "ic/cbor/cbor_value.h"

#include <QByteArrayView>

namespace ic::cbor {

struct DecodeLimits {
    qsizetype maxInputSize = 32 * 1024 * 1024;
    int maxDepth = 128;
};

// Decodes exactly one item filling the whole input. The self-describe tag is accepted
// (and dropped) wherever it appears. Throws ic::Error of kind Decode on truncated,
// oversized, trailing, too deeply nested, indefinite-length or otherwise malformed
// input.
Value decode(QByteArrayView data, const DecodeLimits& limits = {});

} // namespace ic::cbor
