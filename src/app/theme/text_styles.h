#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace norvane {

// The six named text styles. Each gives a map with "family", "weight", "size",
// "color" and "lineHeight" (a multiple of the size), which StyledText applies.
class TextStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr auto spartan = "Spartan";
    static constexpr auto urbanist = "Urbanist";

    Q_INVOKABLE static QVariantMap labelRegular(qreal size, const QColor& color = Qt::white);
    Q_INVOKABLE static QVariantMap labelSemiBold(qreal size);
    Q_INVOKABLE static QVariantMap urbanistRegular(qreal size, const QColor& color = Qt::white);
    Q_INVOKABLE static QVariantMap urbanistSemiBold(qreal size, const QColor& color = Qt::white,
                                                    qreal lineHeight = 1.2);
    Q_INVOKABLE static QVariantMap urbanistLight();
    Q_INVOKABLE static QVariantMap urbanistBold(qreal size);
};

} // namespace norvane
