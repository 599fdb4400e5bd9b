#pragma once

#include <QString>
#include <QStringList>

namespace norvane {

// The texts a secret value takes where it is written down: as it is, JSON-escaped (with
// and without \u escapes for non-ASCII), percent-encoded (also with "+" for spaces),
// base64 (standard and URL-safe, with and without padding) and hex of its UTF-8 bytes.
// Each text once, the value itself first.
QStringList secretForms(const QString& secret);

} // namespace norvane
