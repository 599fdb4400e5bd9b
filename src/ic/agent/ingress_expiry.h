#pragma once

#include <QByteArrayView>

#include <optional>

namespace ic::detail {

// ingress_expiry in nanoseconds for a request made at `nowMs` (already corrected by the
// clock offset): now + delta rounded down to the minute, or to the second when the
// minute would leave less than a minute.
quint64 ingressExpiryNanoseconds(qint64 nowMs, qint64 deltaMs);

// The middle of the expiry window that a replica's "Invalid request expiry" answer
// names ("Minimum allowed expiry: 2024-05-01 10:00:00.000000000 UTC, Maximum allowed
// expiry: ..."), in nanoseconds; none when the text does not name both bounds. Used only
// to choose the expiry of the request that reads the certified time.
std::optional<quint64> expiryWithinReplicaWindow(QByteArrayView answer);

} // namespace ic::detail
