#include "feature/utils/date_utils.h"

namespace norvane {

namespace {

QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The remainder with the sign of the divisor, so the parts of a negative count stay in
// their ranges.
qint64 floorMod(qint64 value, qint64 divisor) {
    const qint64 rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

} // namespace

QString normalizeDate(const QDateTime& dateTime) {
    const QDate date = dateTime.toLocalTime().date();
    return QString::number(date.year()) % u'-' % twoDigits(date.month()) % u'-' %
           twoDigits(date.day());
}

QString activeDuration(qint64 seconds) {
    const qint64 days = seconds / 86400;
    const qint64 hours = floorMod(seconds, 86400) / 3600;
    const qint64 minutes = floorMod(seconds, 3600) / 60;
    return u"D:" % twoDigits(days) % u" H:" % twoDigits(hours) % u" M:" % twoDigits(minutes);
}

} // namespace norvane
