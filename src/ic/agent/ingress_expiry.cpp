#include "agent/ingress_expiry.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ic::detail {

quint64 ingressExpiryNanoseconds(qint64 nowMs, qint64 deltaMs) {
    constexpr qint64 kMinuteMs = 60'000;
    constexpr qint64 kSecondMs = 1'000;
    const qint64 expiryMs = nowMs + deltaMs;
    qint64 roundedMs = expiryMs / kMinuteMs * kMinuteMs;
    if (roundedMs < nowMs + kMinuteMs) {
        roundedMs = expiryMs / kSecondMs * kSecondMs;
    }
    return static_cast<quint64>(roundedMs) * 1'000'000u;
}

namespace {

std::optional<quint64> boundNanoseconds(const QString& text, QStringView label) {
    static const QRegularExpression pattern(
        QStringLiteral("(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})(?:\\.(\\d{1,9}))? UTC"));
    const qsizetype start = text.indexOf(label);
    if (start < 0) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = pattern.match(text, start + label.size());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QDateTime time =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    time.setTimeSpec(Qt::UTC);
    if (!time.isValid() || time.toSecsSinceEpoch() < 0) {
        return std::nullopt;
    }
    const quint64 fraction = match.captured(2).leftJustified(9, u'0').toULongLong();
    return static_cast<quint64>(time.toSecsSinceEpoch()) * 1'000'000'000u + fraction;
}

} // namespace

std::optional<quint64> expiryWithinReplicaWindow(QByteArrayView answer) {
    const QString text = QString::fromUtf8(answer);
    const auto minimum = boundNanoseconds(text, u"Minimum allowed expiry:");
    const auto maximum = boundNanoseconds(text, u"Maximum allowed expiry:");
    if (!minimum || !maximum || *maximum < *minimum) {
        return std::nullopt;
    }
    return *minimum + (*maximum - *minimum) / 2;
}

} // namespace ic::detail
