#pragma once

#include "ic/identity/ed25519_identity.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ic::cli {

// Exit codes of norvane-ic.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // usage, input or network problems
inline constexpr int kExitRejected = 2; // rejected call or failed verification

// The identity named by --seed HEX, --seed - (hex read from standard input) or
// --seed-file PATH; none when no option is given. Throws ic::Error (InvalidInput).
std::optional<Ed25519Identity> identityFromOptions(const QString& seedOption,
                                                   const QString& seedFile);

} // namespace ic::cli
