#pragma once

#include <QStringList>

namespace ic::cli {

// norvane-ic call --url URL [--root-key DER_HEX] [--seed HEX] CANISTER METHOD [ARGS_JSON]
int runCallCommand(const QStringList& arguments);

} // namespace ic::cli
