#pragma once

#include <QString>

namespace norvane {

// The owner key of a user: the UTF-8 bytes of the principal id as lowercase hex, first 64
// digits (so the first 32 bytes of the text). The same principal always gives the same
// key. Throws std::out_of_range when the text is shorter than 32 bytes.
QString ownerKeyFromPrincipal(const QString& principalId);

} // namespace norvane
