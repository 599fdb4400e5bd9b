#include "feature/widgets/norvane_points_format.h"

#include <cmath>

namespace norvane {

QString formatNorvanePoints(double value) {
    if (!(value > 0)) {
        return QStringLiteral("0");
    }
    if (std::isinf(value)) {
        return QStringLiteral("∞");
    }
    QString fixed = QString::number(value, 'f', 3);
    if (fixed.endsWith(u'0')) {
        fixed.chop(1);
    }
    const qsizetype point = fixed.indexOf(u'.');
    QString grouped;
    for (qsizetype i = 0; i < point; ++i) {
        if (i > 0 && (point - i) % 3 == 0) {
            grouped += u',';
        }
        grouped += fixed.at(i);
    }
    return grouped + fixed.mid(point);
}

} // namespace norvane
