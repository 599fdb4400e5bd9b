#pragma once

#include <QDateTime>
#include <QString>

namespace norvane {

// The date key of a date-time: its local date as year (unpadded), two-digit month and
// two-digit day ("2025-03-07").
QString normalizeDate(const QDateTime& dateTime);

// The uptime text "D:dd H:hh M:mm" of a number of seconds: whole days, then hours and
// minutes of the rest, each at least two digits; seconds are dropped.
QString activeDuration(qint64 seconds);

} // namespace norvane
