#pragma once

#include <QString>
#include <QVariantMap>

namespace norvane {

// The text a long press on an error-log row copies: a titled block of the record's
// time, message and trace ("Unknown time", "No message", "No trace" for absent ones),
// trimmed at both ends.
QString errorLogCopyText(const QVariantMap& record);

} // namespace norvane
