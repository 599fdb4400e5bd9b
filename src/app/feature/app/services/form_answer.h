#pragma once

#include <QHash>
#include <QString>

namespace norvane {

// Reads a form-encoded answer ("a=1&b=2"): pairs joined by "&", "=" between key and
// value, percent-decoding with "+" read as a space. A pair without "=" gives an empty
// value, one starting with "=" is skipped, a later pair replaces an earlier one of the
// same key. Throws NorvaneError on a malformed "%" escape or bytes that are not UTF-8.
QHash<QString, QString> parseFormAnswer(const QString& body);

} // namespace norvane
