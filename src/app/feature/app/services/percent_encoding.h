#pragma once

#include <QString>

namespace norvane {

// The OAuth signer's percent-encoding: every UTF-8 byte except A-Z a-z 0-9 and
// - _ . ! ~ * ' ( ) as "%" and two upper-case hex digits. Unlike RFC 5849 it keeps
// ! * ' ( ) as they are; the X API accepts what the client signs this way.
QString percentEncode(const QString& text);

} // namespace norvane
