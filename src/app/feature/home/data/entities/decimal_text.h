#pragma once

#include <QString>

namespace norvane {

// A decimal text as the network sends amounts: ordinary decimal or exponent notation
// ("12.5", "-3", ".5", "1e3"), white space around allowed. Any other text gives 0.
double parseDecimalText(const QString& text);

// The shortest text that reads back as the same number, whole numbers with ".0"
// ("3.0", "12.5", "0.000001", "1e-7", "1e+21"); the form amounts are written back in.
QString shortestRealText(double value);

} // namespace norvane
