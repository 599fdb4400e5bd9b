#pragma once

#include <QString>

namespace norvane {

// "12.35Mbps": the download speed with two decimals.
QString speedText(double megabitsPerSecond);
// "35ms"
QString pingText(int milliseconds);
// "D:01 H:01 M:01": whole days, hours and minutes of `seconds`, each at least two
// digits (the rule of activeDuration).
QString uptimeText(qint64 seconds);
// "10 days, 11 hrs, 16 mins": the same parts in the narrow dashboard's words.
QString uptimeWords(qint64 seconds);

} // namespace norvane
