/*
 * Turns the dashboard's plain numbers into display text; the functions share no state.
 */
#include "feature/dashboard/dashboard_texts.h"

#include "feature/widgets/fixed_decimals.h"

namespace norvane {

QString speedText(double megabitsPerSecond) {
    return fixedDecimals(megabitsPerSecond, 2) + QStringLiteral("Mbps");
}

QString pingText(int milliseconds) {
    return QString::number(milliseconds) + QStringLiteral("ms");
}

QString uptimeText(qint64 seconds) {
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    // Each part works on what the larger unit leaves: 90060 s is 1 day with 3660 s over, giving 1
    // hour and 1 minute, "D:01 H:01 M:01". Leftover seconds are dropped.
    return QStringLiteral("D:") % twoDigits(seconds / 86400) % QStringLiteral(" H:") %
           twoDigits((seconds % 86400) / 3600) % QStringLiteral(" M:") %
           twoDigits((seconds % 3600) / 60);
}

QString uptimeWords(qint64 seconds) {
    return QString::number(seconds / 86400) % QStringLiteral(" days, ") %
           QString::number((seconds % 86400) / 3600) % QStringLiteral(" hrs, ") %
           QString::number((seconds % 3600) / 60) % QStringLiteral(" mins");
}

} // namespace norvane
