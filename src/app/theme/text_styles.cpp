#include "theme/text_styles.h"

namespace norvane {

namespace {

QVariantMap style(const char* family, int weight, qreal size, const QColor& color,
                  qreal lineHeight = 1.2) {
    return {
        {QStringLiteral("family"), QString::fromLatin1(family)},
        {QStringLiteral("weight"), weight},
        {QStringLiteral("size"), size},
        {QStringLiteral("color"), color},
        {QStringLiteral("lineHeight"), lineHeight},
    };
}

} // namespace

QVariantMap TextStyles::labelRegular(qreal size, const QColor& color) {
    return style(spartan, 500, size, color);
}

QVariantMap TextStyles::labelSemiBold(qreal size) {
    return style(spartan, 600, size, Qt::white);
}

QVariantMap TextStyles::urbanistRegular(qreal size, const QColor& color) {
    // Medium on purpose: the regular style is drawn at 500.
    return style(urbanist, 500, size, color);
}

QVariantMap TextStyles::urbanistSemiBold(qreal size, const QColor& color, qreal lineHeight) {
    return style(urbanist, 600, size, color, lineHeight);
}

QVariantMap TextStyles::urbanistLight() {
    return style(urbanist, 400, 24, Qt::white);
}

QVariantMap TextStyles::urbanistBold(qreal size) {
    return style(urbanist, 700, size, Qt::black);
}

} // namespace norvane
