#pragma once

#include <QString>

namespace norvane {

// The amount text of NorvanePoints: "#,##0.00#" in en_US (thousands grouped by ",",
// two or three fraction digits) for amounts above zero, "0" for zero, negative
// amounts and not-a-number.
QString formatNorvanePoints(double value);

} // namespace norvane
