#include "feature/home/presentation/network_quality/network_quality_report.h"

#include "feature/home/data/entities/decimal_text.h"

namespace norvane {

bool NetworkQualityReport::shouldSend(double internetSpeed, int internetPing) {
    return internetSpeed != 0 && internetPing != 0;
}

QString NetworkQualityReport::data(double internetSpeed, int internetPing) {
    return u"{\"downloadSpeed\":" % shortestRealText(internetSpeed) % u",\"ping\":" %
           QString::number(internetPing) % u'}';
}

} // namespace norvane
