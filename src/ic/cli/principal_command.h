#pragma once

#include <QStringList>

namespace ic::cli {

// norvane-ic principal --seed HEX | --seed - | --seed-file PATH
int runPrincipalCommand(const QStringList& arguments);

} // namespace ic::cli
